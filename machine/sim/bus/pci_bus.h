#pragma once
// The functions on the simulated PCI buses, kept in bus, device, function
// order, and the power-on assignment of their BARs.
#include <memory>
#include <vector>

#include "machine/sim/bus/decode_map.h"
#include "machine/sim/bus/pci_function.h"

namespace machine::sim {

class PciBus {
public:
    PciBus() = default;
    // Its functions keep a pointer to the flag below.
    PciBus(const PciBus&) = delete;
    PciBus& operator=(const PciBus&) = delete;

    void add(std::unique_ptr<PciFunction> function);

    // A port access, or a byte of memory, answered by the first function
    // in bus order that decodes it; false when none does.
    bool io_read(std::uint16_t port, unsigned width, std::uint32_t& value);
    bool io_write(std::uint16_t port, unsigned width, std::uint32_t value);
    bool memory_read(std::uint32_t address, std::uint8_t& value);
    bool memory_write(std::uint32_t address, std::uint8_t value);

    // For a change made to the functions' BARs or command registers other
    // than through their configuration writes (the power-on assignment).
    void decoding_changed() { decoding_changed_ = true; }

    // nullptr for an empty place.
    PciFunction* find(std::uint8_t bus, std::uint8_t devfn) const {
        const std::uint32_t slot = places_[std::size_t{bus} << 8 | devfn];
        return slot == 0 ? nullptr : functions_[slot - 1].get();
    }
    // Every function in bus, device, function order.
    const std::vector<std::unique_ptr<PciFunction>>& functions() const { return functions_; }

private:
    // Asks the function the map names and, should it not answer after all
    // (a block it claims but does not fill), the ones after it in turn.
    template <typename Ask>
    bool first_answer(std::size_t claimant, Ask ask);
    const DecodeMap& decode_map();

    std::vector<std::unique_ptr<PciFunction>> functions_;
    // By bus << 8 | devfn, every place there is: the index + 1 in
    // `functions_` of the function there, 0 for an empty place. A program
    // reads configuration spaces one after another, and the BIOS's
    // searches read every function on the bus.
    std::vector<std::uint32_t> places_ = std::vector<std::uint32_t>(0x10000, 0);
    DecodeMap map_;
    // Set by any function's configuration space when what it decodes
    // changes; the map is made again at the next access, so that sizing a
    // BAR (four writes in a row) costs one rebuild at most.
    bool decoding_changed_ = true;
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
