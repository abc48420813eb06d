#pragma once
// The configuration-space sources the PCI BIOS emulation answers from on
// Linux: this PC's functions, written only where the guard allows and
// shadowed elsewhere; or a dump's, which no write changes.
#include <vector>

#include "machine/config_space_source.h"
#include "machine/linux/libpci_bus.h"
#include "machine/linux/live_functions.h"

namespace machine::linux_hw {

class LiveConfigSource final : public ConfigSpaceSource {
public:
    LiveConfigSource(LibpciBus& bus, std::vector<LiveFunction>& functions) : bus_(bus), functions_(functions) {}

    std::vector<PciAddress> functions() const override;
    std::uint8_t last_bus() const override;
    std::uint32_t read(PciAddress at, std::uint8_t reg, unsigned width) override;
    void write(PciAddress at, std::uint8_t reg, unsigned width, std::uint32_t value) override;

private:
    LiveFunction* find(PciAddress at);

    LibpciBus& bus_;
    std::vector<LiveFunction>& functions_;  // in bus, device, function order
};

class DumpConfigSource final : public ConfigSpaceSource {
public:
    explicit DumpConfigSource(const LibpciBus& bus) : bus_(bus) {}

    std::vector<PciAddress> functions() const override;
    std::uint8_t last_bus() const override;
    std::uint32_t read(PciAddress at, std::uint8_t reg, unsigned width) override;
    void write(PciAddress, std::uint8_t, unsigned, std::uint32_t) override {}

private:
    const LibpciBus& bus_;
};

}  // namespace machine::linux_hw
