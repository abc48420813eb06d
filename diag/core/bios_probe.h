#pragma once
// What the PCI BIOS says of itself: whether there is one, its interface
// level, the last bus, and the configuration mechanism with its special
// cycle support.
#include <cstdint>

#include "machine/machine.h"

namespace diag::core {

struct BiosReport {
    bool present = false;
    std::uint8_t major = 0;  // interface level major.minor, as BH.BL gave them
    std::uint8_t minor = 0;
    std::uint8_t last_bus = 0;
    int mechanism = 0;  // 1, 2, or 0 for none
    bool special_cycle = false;  // of that mechanism; false without one
};

BiosReport probe_pci_bios(machine::Machine& m);

// The configuration mechanism number for the mechanism bits of the
// installation check: 1, 2, or 0 for none.
int configuration_mechanism(unsigned mechanism_bits);

}  // namespace diag::core
