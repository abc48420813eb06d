#pragma once
// Where an I/O port access goes on a live PC. A port inside a function's
// I/O range goes through that function's sysfs resource file, or nowhere
// when the function is guarded. The few fixed ports of the board's add-on
// side go to `FixedPorts`, unless a kernel driver has claimed them. Every
// other port (the PC's own controllers among them) is never touched: it
// reads all ones, as a port where nothing answers does, and takes no write.
#include <array>
#include <cstdint>
#include <vector>

#include "machine/linux/kernel_view.h"
#include "machine/linux/live_functions.h"
#include "posix/file_descriptor.h"

namespace machine::linux_hw {

struct PortWindow {
    std::uint16_t first;
    std::uint16_t last;
};

// The add-on side's registers and its two transfer counts.
inline constexpr std::array<PortWindow, 2> fixed_port_windows{{{0x300, 0x33F}, {0x718, 0x71F}}};

// Whether ports `port` to `port + width - 1` lie inside one fixed window.
bool inside_fixed_window(std::uint16_t port, unsigned width);

// The fixed ports, reached by the processor's port instructions on the PC
// and by a double in tests. Called only for ports inside a fixed window.
class FixedPorts {
public:
    virtual ~FixedPorts() = default;
    virtual std::uint32_t in(std::uint16_t port, unsigned width) = 0;
    virtual void out(std::uint16_t port, unsigned width, std::uint32_t value) = 0;
};

class PortRouter {
public:
    // `claims` are the kernel's, from /proc/ioports.
    PortRouter(std::vector<LiveFunction>& functions, std::vector<PortClaim> claims, FixedPorts& fixed);

    // `width` 1, 2 or 4; the value in the low bytes.
    std::uint32_t in(std::uint16_t port, unsigned width);
    void out(std::uint16_t port, unsigned width, std::uint32_t value);

private:
    struct DeviceRange {
        std::uint32_t first;
        std::uint32_t last;
        LiveFunction* function;
        std::size_t bar;
        posix::FileDescriptor file;  // opened on first use
    };
    // Where an access lies: in no function's range; wholly in one range
    // with no guard in front of it (`range`); or anywhere else a range
    // touches, guarded, or partly outside (no device decodes that).
    enum class Place { free, device, closed };
    Place place_of(std::uint32_t first, std::uint32_t last, DeviceRange*& range);
    bool claimed(std::uint32_t first, std::uint32_t last) const;
    int file_of(DeviceRange& range);

    std::vector<DeviceRange> ranges_;
    std::vector<PortClaim> claims_;
    FixedPorts& fixed_;
};

}  // namespace machine::linux_hw
