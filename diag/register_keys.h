#pragma once
// The keys of the register screens, read with read_scan_key: the letter
// commands by their character, the cursor keys and F1 by their scan code.
#include <cstdint>

#include "diag/core/operation_access.h"
#include "diag/screen_text.h"

namespace diag {

enum class RegisterKey { up, down, left, right, read, write, refresh, f1, esc, quit, other };

RegisterKey register_key(std::uint16_t key);

// What the register screens do to the register at the cursor.
using Access = core::Access;

// The register screens' labels stand in two columns; the cursor stands on
// a label's first character, and any column but the left one counts as the
// right one.
inline constexpr int left_label_column = 2;
inline constexpr int right_label_column = 30;
inline constexpr bool in_left_column(ScreenCell cell) { return cell.column == left_label_column; }
inline constexpr int label_column_of(ScreenCell cell) {
    return in_left_column(cell) ? left_label_column : right_label_column;
}

// Where a cursor key takes the cursor in rows `first_row` to `last_row`:
// Up and Down wrap round, Left and Right keep the row. Other keys leave it.
ScreenCell cursor_moved(ScreenCell cell, RegisterKey key, int first_row, int last_row);

}  // namespace diag
