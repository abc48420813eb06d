#pragma once
// A PCI device the description gives by its IDs, class and BARs. Behind
// its I/O and below-1 MB memory BARs it keeps whatever is written, like a
// bank of plain registers.
#include <map>
#include <vector>

#include "machine/sim/bus/pci_function.h"

namespace machine::sim {

class GenericDevice : public PciFunction {
public:
    explicit GenericDevice(const GenericDescription& d);

    bool io_read(std::uint16_t port, unsigned width, std::uint32_t& value) override;
    bool io_write(std::uint16_t port, unsigned width, std::uint32_t value) override;
    bool memory_read(std::uint32_t address, std::uint8_t& value) override;
    bool memory_write(std::uint32_t address, std::uint8_t value) override;
    void decoded_ports(std::vector<DecodedRange>& out) const override;
    void decoded_memory(std::vector<DecodedRange>& out) const override;

private:
    std::uint8_t* cell(unsigned bar, std::uint32_t offset);

    std::map<unsigned, std::vector<std::uint8_t>> storage_;  // by BAR index
};

// Writable bits every generic device has in its command register.
inline constexpr std::uint16_t command_writable_bits = 0x0147;

}  // namespace machine::sim
