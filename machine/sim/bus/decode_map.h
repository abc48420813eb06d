#pragma once
// Which function answers a port, and which an address of upper memory
// (A0000h-FFFFFh), looked up in one step however many functions the bus
// holds. Made from what each function says it decodes, in bus order, so
// that where two claim the same port the first on the bus keeps it, as on
// a bus where every function is asked in turn.
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/sim/bus/pci_function.h"

namespace machine::sim {

inline constexpr std::uint32_t upper_memory_first = 0xA0000;
inline constexpr std::uint32_t upper_memory_end = 0x100000;
// The smallest memory BAR, aligned on its size: no two BARs share part of
// a block this long without sharing all of it.
inline constexpr std::uint32_t memory_block_bytes = 16;

class DecodeMap {
public:
    // What `claimant` returns for a port or address nobody claims.
    static constexpr std::size_t nobody = static_cast<std::size_t>(-1);

    void rebuild(const std::vector<std::unique_ptr<PciFunction>>& functions);

    // The index (in bus order) of the first function that claims it.
    std::size_t port_claimant(std::uint16_t port) const { return index_of(ports_[port]); }
    // `address` in A0000h-FFFFFh.
    std::size_t memory_claimant(std::uint32_t address) const {
        return index_of(memory_[(address - upper_memory_first) / memory_block_bytes]);
    }

private:
    static std::size_t index_of(std::uint32_t cell) { return cell == 0 ? nobody : std::size_t{cell} - 1; }

    // Function index + 1; 0 for nobody.
    std::vector<std::uint32_t> ports_;
    std::vector<std::uint32_t> memory_;
};

}  // namespace machine::sim
