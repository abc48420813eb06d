#pragma once
// Sizing a device's base address register: the value it holds, and what it
// reads back after all ones were written, with the device's decoding off
// meanwhile. Both the register and the command register get their values
// back.
#include <cstdint>

#include "diag/core/pci_bios.h"
#include "machine/machine.h"

namespace diag::core {

// Configuration offset of base address register `index` (0 to 5).
constexpr std::uint8_t base_address_offset(int index) { return static_cast<std::uint8_t>(0x10 + 4 * index); }

// A memory base address's type, its bits 2..1.
enum class MemoryType { anywhere_32, below_1mb, anywhere_64, reserved };

struct BarSizing {
    std::uint32_t value = 0;   // as the register held it
    std::uint32_t sizing = 0;  // read back after all ones were written

    bool io_space() const { return (value & 1) != 0; }
    MemoryType memory_type() const { return static_cast<MemoryType>((value >> 1) & 3); }
    bool prefetchable() const { return !io_space() && (value & 0x08) != 0; }
    // The bytes the register decodes, from the address bits that took the
    // ones; 0 for a register that is not there (no address bit took one).
    std::uint32_t size() const;
};

BarSizing size_base_address(machine::Machine& m, PciAddress at, std::uint8_t offset);

}  // namespace diag::core
