#pragma once
// Reading and writing the chip's operation registers one at a time: the
// PCI-side set behind BADR0 and the add-on set a board may map at fixed
// ports. Reads are 32 bits wide; a write is a double word, a word or a
// byte. The FIFOs are reached only when their status allows the access.
#include <cstdint>

#include "diag/core/board.h"
#include "machine/machine.h"

namespace diag::core {

enum class Side { pci, addon };
enum class Access { read, write };

// The add-on side's registers, where a board maps them: 300h to 33Fh, and
// the add-on transfer counts at 718h and 71Ch.
inline constexpr std::uint16_t addon_first_port = 0x300;
inline constexpr std::uint16_t agcsts_port = 0x33C;

// Whether the board maps the chip's add-on side: a value put into OMB1 is
// seen at port 300h as AIMB1. OMB1 keeps the value (the board's I/O base).
bool addon_side_present(machine::Machine& m, const Board& board);

// Byte 3 of INTCSR: the FIFO byte lane whose access moves each FIFO on
// (lane 3 for both), so that a 32-bit or byte-3 read takes one entry.
void select_fifo_advance_lanes(machine::Machine& m, const Board& board);

// What a FIFO's status register says against an access.
enum class FifoRefusal {
    none,
    full,   // a write would be lost
    empty,  // a read would give nothing new
};
// Reads the status register of the side's FIFO (BMCSR, or AGCSTS on the
// add-on side) and says whether it refuses the access.
FifoRefusal fifo_refusal(machine::Machine& m, const Board& board, Side side, Access access);

// Every register is read as a whole double word.
inline std::uint32_t read_register(machine::Machine& m, std::uint16_t port) { return m.in32(port); }

enum class WriteWidth { byte, word, dword };

// The width a typed value of `digits` hexadecimal digits is written with:
// 5 to 8 a double word, 3 or 4 a word, fewer a byte.
WriteWidth write_width_for_digits(int digits);

// Writes the low byte, word or the whole of `value` to `port` + `lane`
// (a byte lane 0 to 3; a word's lane is 0 for its low half, 2 for its high).
void write_register(machine::Machine& m, std::uint16_t port, WriteWidth width, unsigned lane, std::uint32_t value);

}  // namespace diag::core
