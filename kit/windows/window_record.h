#pragma once
// What the kit keeps of each window. Internal to the kit.
#include <cstdint>
#include <vector>

#include "screen/text_screen.h"

namespace kit {

struct Window {
    int handle = 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    int box = 0;
    std::uint8_t border_attr = 0x07;
    std::uint8_t window_attr = 0x07;
    std::uint8_t text_attr = 0x07;
    // Interior cursor; column == interior_columns() means a wrap is due.
    int cursor_row = 0;
    int cursor_column = 0;
    bool shadow = false;
    std::uint8_t shadow_attr = 0x07;
    int help_category = 0;
    int title_column = 0;  // screen column of the title drawn, if any
    int title_length = 0;

    std::vector<screen::Cell> under;         // the screen beneath the window
    std::vector<screen::Cell> under_shadow;  // the cells its shadow darkens
    std::vector<screen::Cell> own;           // its cells while it is hidden

    int border() const { return box == 5 ? 0 : 1; }
    int interior_top() const { return top + border(); }
    int interior_left() const { return left + border(); }
    int interior_rows() const { return bottom - top + 1 - 2 * border(); }
    int interior_columns() const { return right - left + 1 - 2 * border(); }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    std::size_t held_bytes() const {
        return (under.size() + under_shadow.size() + own.size()) * sizeof(screen::Cell);
    }
};

}  // namespace kit
