/*
 * Carries out single register accesses and answers what has to be known before them: whether the
 * add-on side responds, whether a FIFO can take the access, and how wide a typed value is. A
 * refusal is only reported; write_register does not look at FIFO status, so a caller asks
 * fifo_refusal first.
 */
#include "diag/core/operation_access.h"

namespace diag::core {

namespace {

// What each FIFO's status register says about it.
struct FifoGuard {
    std::uint32_t full;
    std::uint32_t empty;
};
// Both registers show full in bit 0 but empty in different bits, so each guard fits only its own
// register.
constexpr FifoGuard pci_fifo_guard{1u << 0, 1u << 5};     // BMCSR
constexpr FifoGuard addon_fifo_guard{1u << 0, 1u << 13};  // AGCSTS

constexpr std::uint8_t fifo_advance_lanes = 0x3C;

}  // namespace

bool addon_side_present(machine::Machine& m, const Board& board) {
    const std::uint32_t io_base = board.io_base();
    m.out32(board.port(op::omb1), io_base);
    return m.in32(addon_first_port) == io_base;
}

void select_fifo_advance_lanes(machine::Machine& m, const Board& board) {
    // A byte write at offset 3 leaves the other three bytes of INTCSR unwritten.
    m.out8(static_cast<std::uint16_t>(board.port(op::intcsr) + 3), fifo_advance_lanes);
}

FifoRefusal fifo_refusal(machine::Machine& m, const Board& board, Side side, Access access) {
    const FifoGuard guard = side == Side::pci ? pci_fifo_guard : addon_fifo_guard;
    const std::uint16_t status_port = side == Side::pci ? board.port(op::bmcsr) : agcsts_port;
    const std::uint32_t status = m.in32(status_port);
    if (access == Access::write) return (status & guard.full) != 0 ? FifoRefusal::full : FifoRefusal::none;
    return (status & guard.empty) != 0 ? FifoRefusal::empty : FifoRefusal::none;
}

// Digits count as typed, leading zeros included: 0012 has four and goes out as a word.
WriteWidth write_width_for_digits(int digits) {
    if (digits >= 5) return WriteWidth::dword;
    if (digits >= 3) return WriteWidth::word;
    return WriteWidth::byte;
}

void write_register(machine::Machine& m, std::uint16_t port, WriteWidth width, unsigned lane, std::uint32_t value) {
    // Only the port moves with the lane, not the value: 5Ah for lane 3 is sent as 5Ah to port + 3.
    const auto at = static_cast<std::uint16_t>(port + lane);
    switch (width) {
        case WriteWidth::byte: m.out8(at, static_cast<std::uint8_t>(value)); return;
        case WriteWidth::word: m.out16(at, static_cast<std::uint16_t>(value)); return;
        case WriteWidth::dword: m.out32(at, value); return;
    }
}

}  // namespace diag::core
