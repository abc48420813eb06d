#pragma once
// The fixed ports of the add-on side through the processor's own port
// instructions, each window granted by ioperm when it is first used. The
// only code that runs those instructions; nothing but the live machine of
// "linux" makes one.
#include <array>

#include "machine/linux/port_router.h"

namespace machine::linux_hw {

class ProcessorPorts final : public FixedPorts {
public:
    std::uint32_t in(std::uint16_t port, unsigned width) override;
    void out(std::uint16_t port, unsigned width, std::uint32_t value) override;

private:
    // Refuses a port outside the fixed windows outright, and asks the
    // kernel for its window once.
    void grant(std::uint16_t port, unsigned width);

    std::array<bool, fixed_port_windows.size()> granted_{};
};

}  // namespace machine::linux_hw
