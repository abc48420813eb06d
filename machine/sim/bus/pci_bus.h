#pragma once
// The functions on the simulated PCI buses, kept in bus, device, function
// order, and the power-on assignment of their BARs.
#include <memory>
#include <vector>

#include "machine/sim/bus/pci_function.h"

namespace machine::sim {

class PciBus {
public:
    void add(std::unique_ptr<PciFunction> function);

    // nullptr for an empty place.
    PciFunction* find(std::uint8_t bus, std::uint8_t devfn) const;
    // Every function in bus, device, function order.
    const std::vector<std::unique_ptr<PciFunction>>& functions() const { return functions_; }

private:
    std::vector<std::unique_ptr<PciFunction>> functions_;
};

// Where the power-on assignment puts things.
inline constexpr std::uint32_t io_assignment_top = 0xE000;
inline constexpr std::uint32_t low_memory_first = 0xD0000;
inline constexpr std::uint32_t low_memory_end = 0xE0000;
inline constexpr std::uint32_t high_memory_top = 0xFEC00000;
inline constexpr std::uint32_t misplaced_low_address = 0x80000;

// What the BIOS does at power-on: sizes and assigns every BAR and ROM BAR
// (I/O from E000h down, memory below 1 MB in D0000h-DFFFFh, other memory
// from FEC00000h down), then enables I/O and memory decode on each function
// that has such BARs; never bus mastering. A BAR that finds no room stays
// at 0 and decodes nothing. `pinned` gives a fixed address for the BAR 0
// of functions that must sit elsewhere.
struct PinnedBar {
    const PciFunction* function;
    std::uint32_t address;
};
void assign_resources(PciBus& bus, const std::vector<PinnedBar>& pinned);

}  // namespace machine::sim
