#pragma once
// A column of texts with a selection bar in the active window's interior,
// scrolled to keep the bar in view. Internal to the kit: pick_list and
// pick_file run their lists through it.
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

struct ListLook {
    std::uint8_t text_attr = 0x07;
    std::uint8_t bar_attr = 0x70;
};

// Up, Down, PgUp, PgDn, Home and End move the bar (it stops at the ends);
// a printable key moves it to the next text beginning with that character,
// in either case; Enter chooses. The index chosen, or -1 after Esc. An
// initial index outside the list starts on the first text.
int run_list_view(const std::vector<std::string>& texts, int initial, const ListLook& look);

// After a routine that may have left another window active: brings the
// list's window back on top; false, with kit_error 4, when it is gone.
bool list_window_on_top(int handle);
// Closes the list's window, if it is still there.
void close_list_window(int handle);

}  // namespace kit
