#pragma once
// The chip's operation registers as the operation register screen shows
// them: the PCI-side set behind BADR0 and the add-on set a board may map at
// fixed ports. Reads are 32 bits wide; a write takes the width the number
// of digits typed calls for. The FIFOs are reached only when their status
// allows the access.
#include <cstdint>
#include <string_view>

#include "diag/register_keys.h"
#include "diag/screen_text.h"

namespace diag {

using Side = core::Side;

struct OperationRegister {
    ScreenCell label;  // the cursor stands on its first character
    std::string_view text;
    // PCI side: the register's index into TargetChip::ports (op::);
    // add-on side: its I/O port.
    std::uint16_t where;
};

// Rows 4 to 11, labels at columns 2 and 30 (values at 11 and 40).
extern const OperationRegister pci_side_registers[16];
// Rows 16 to 24, same columns.
extern const OperationRegister addon_registers[18];

// The cell of each side's FIFO register.
inline constexpr ScreenCell pci_fifo_cell{4, 30};
inline constexpr ScreenCell addon_fifo_cell{16, 30};
bool is_fifo_cell(Side side, ScreenCell cell);

// Reads or writes the register whose label the cursor stands on, at its
// value field; the cursor stays where it was. On the add-on side the cell
// becomes the add-on cursor.
void access_operation_register(Side side, Access access);

// Whether the FIFO's status lets the access through; when not, says why
// beside the registers and waits for a key.
bool check_fifo_state(Side side, Access access);

// Reads a value of up to 8 digits and writes it to `port`: 32 bits for 5
// digits or more, otherwise the word or byte the user then names. The
// cursor goes back to `cell` after each answer to that question.
void write_operation_register(std::uint16_t port, ScreenCell cell);

}  // namespace diag
