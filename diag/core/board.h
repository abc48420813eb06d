#pragma once
// A board under test: where the PCI BIOS finds its chip and the I/O ports
// of the chip's 16 PCI-side operation registers behind BADR0.
#include <array>
#include <cstddef>
#include <cstdint>

#include "diag/core/pci_bios.h"
#include "machine/machine.h"

namespace diag::core {

// Indexes into Board::ports, in the order of the chip's PCI-side operation
// registers (each four bytes above the one before).
namespace op {
inline constexpr int omb1 = 0;
inline constexpr int omb2 = 1;
inline constexpr int omb3 = 2;
inline constexpr int omb4 = 3;
inline constexpr int imb1 = 4;
inline constexpr int imb2 = 5;
inline constexpr int imb3 = 6;
inline constexpr int imb4 = 7;
inline constexpr int fifo = 8;
inline constexpr int mwar = 9;
inline constexpr int mwtcr = 10;
inline constexpr int mrar = 11;
inline constexpr int mrtcr = 12;
inline constexpr int mbef = 13;
inline constexpr int intcsr = 14;
inline constexpr int bmcsr = 15;
inline constexpr int count = 16;
}  // namespace op

using OperationPorts = std::array<std::uint16_t, op::count>;

inline constexpr std::uint8_t command_register = 0x04;
inline constexpr std::uint8_t base_address_0 = 0x10;

// BADR0 with its space bit cleared: the base the operation registers are
// reached from.
constexpr std::uint32_t io_base_of(std::uint32_t badr0) { return badr0 & ~std::uint32_t{1}; }

// The low 16 bits of io_base + 4k for each register k. The base is taken
// as an I/O base whatever BADR0 says; a caller that cares looks at
// Board::badr0_in_io_space first.
OperationPorts operation_ports(std::uint32_t io_base);

enum class SpaceKind { io, memory };

struct Board {
    PciAddress address;
    std::uint32_t badr0 = 0;
    OperationPorts ports{};

    SpaceKind badr0_kind() const { return (badr0 & 1) != 0 ? SpaceKind::io : SpaceKind::memory; }
    std::uint32_t io_base() const { return io_base_of(badr0); }
    std::uint16_t port(int index) const { return ports[static_cast<std::size_t>(index)]; }
};

// The board whose chip is at `at`, its ports from the BADR0 read there now.
Board board_at(machine::Machine& m, PciAddress at);

}  // namespace diag::core
