#include "machine/linux/libpci_config_source.h"

#include <algorithm>

namespace machine::linux_hw {

namespace {

constexpr std::uint32_t nobody = 0xFFFFFFFFu;  // what a read where no function answers gives

std::vector<PciAddress> addresses_of(const LibpciBus& bus) {
    std::vector<PciAddress> out;
    for (const auto& f : bus.functions()) out.push_back(f.at);
    return out;
}

// The highest bus number that has a function; 0 for an empty machine.
std::uint8_t highest_bus(const LibpciBus& bus) {
    return bus.functions().empty() ? 0 : bus.functions().back().at.bus;
}

}  // namespace

std::vector<PciAddress> LiveConfigSource::functions() const { return addresses_of(bus_); }
std::uint8_t LiveConfigSource::last_bus() const { return highest_bus(bus_); }

LiveFunction* LiveConfigSource::find(PciAddress at) {
    const auto found = std::find_if(functions_.begin(), functions_.end(), [&](const LiveFunction& f) { return f.at() == at; });
    return found != functions_.end() ? &*found : nullptr;
}

std::uint32_t LiveConfigSource::read(PciAddress at, std::uint8_t reg, unsigned width) {
    LiveFunction* f = find(at);
    if (f == nullptr) return nobody;
    const std::uint32_t live = bus_.read(f->on_bus(), reg, width);
    const ConfigShadow* shadow = f->shadow_if_any();
    return shadow != nullptr ? shadow->overlay(reg, width, live) : live;
}

void LiveConfigSource::write(PciAddress at, std::uint8_t reg, unsigned width, std::uint32_t value) {
    LiveFunction* f = find(at);
    if (f == nullptr) return;
    if (f->may_reach()) {
        // A write the system refuses is lost as a write to a register that
        // is not there would be; the caller reads back what the device has.
        (void)bus_.write(f->on_bus(), reg, width, value);
        return;
    }
    f->shadow(bus_).write(reg, width, value);
}

std::vector<PciAddress> DumpConfigSource::functions() const { return addresses_of(bus_); }
std::uint8_t DumpConfigSource::last_bus() const { return highest_bus(bus_); }

std::uint32_t DumpConfigSource::read(PciAddress at, std::uint8_t reg, unsigned width) {
    const LibpciBus::Function* f = bus_.find(at);
    return f != nullptr ? bus_.read(*f, reg, width) : nobody;
}

}  // namespace machine::linux_hw
