/*
 * Lists the bus's functions for the BIOS searches and passes configuration cycles to the one
 * addressed; a hidden function drops out of the list, yet still answers at its address.
 */
#include "machine/sim/bus/bus_config_source.h"

namespace machine::sim {

std::vector<machine::PciAddress> BusConfigSource::functions() const {
    std::vector<machine::PciAddress> out;
    for (const auto& f : bus_.functions()) {
        if (!f->hidden_from_search()) out.push_back({f->location().bus, f->location().devfn()});
    }
    return out;
}

std::uint32_t BusConfigSource::read(machine::PciAddress at, std::uint8_t reg, unsigned width) {
    // Nobody answers at an empty place: the read gives all ones.
    PciFunction* f = bus_.find(at.bus, at.devfn);
    // All 32 bits are set whatever the width, so callers cut the result to size.
    return f != nullptr ? f->config_read(reg, width) : 0xFFFFFFFFu;
}

void BusConfigSource::write(machine::PciAddress at, std::uint8_t reg, unsigned width, std::uint32_t value) {
    if (PciFunction* f = bus_.find(at.bus, at.devfn)) f->config_write(reg, width, value);
}

}  // namespace machine::sim
