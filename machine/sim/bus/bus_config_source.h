#pragma once
// The simulated PCI bus as the BIOS emulation sees it: every function
// but those the description hides from the searches, the description's
// last bus, and configuration cycles that reach any function there is.
#include "machine/config_space_source.h"
#include "machine/sim/bus/pci_bus.h"

namespace machine::sim {

class BusConfigSource final : public machine::ConfigSpaceSource {
public:
    BusConfigSource(const PciBus& bus, std::uint8_t last_bus) : bus_(bus), last_bus_(last_bus) {}

    std::vector<machine::PciAddress> functions() const override;
    std::uint8_t last_bus() const override { return last_bus_; }
    std::uint32_t read(machine::PciAddress at, std::uint8_t reg, unsigned width) override;
    void write(machine::PciAddress at, std::uint8_t reg, unsigned width, std::uint32_t value) override;

private:
    const PciBus& bus_;
    std::uint8_t last_bus_;
};

}  // namespace machine::sim
