#pragma once
// Pick lists and the file picker: a window of texts with a selection bar.
// Both keep the help category in force when they open: their entries carry
// none of their own, so help shows what the caller had made current.
#include <cstdint>
#include <functional>

namespace kit {

// Run once the list's window has opened, with it the active window (to set
// a title, add a shadow ...).
using ListOpenRoutine = std::function<void()>;

// Opens a window at the rectangle (outer corners; the attribute pair has the
// border attribute in its low half), lists the texts up to the null entry
// one a row, scrolling when there are more than rows, with the bar first on
// the initial index (the first text when the index is outside the list),
// and closes the window again. Up, Down, PgUp, PgDn, Home and End move the
// bar, a printable key moves it to the next text beginning with it, Enter
// chooses. The index chosen; -1 with kit_error 1 after Esc, 14 for an empty
// list, or the window's error when it cannot open.
int pick_list(int top, int left, int bottom, int right, int box_type, std::uint32_t attributes,
              std::uint8_t bar_attr, const char* const* texts, int initial, ListOpenRoutine open_routine = {});

}  // namespace kit
