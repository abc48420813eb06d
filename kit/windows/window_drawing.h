#pragma once
// Putting windows on the screen and taking them off again. Internal to the
// kit: the window stack and the text output build on these.
#include <cstdint>

#include "kit/windows/window_record.h"

namespace kit {

// 0 when a window may have these corners and box type, else the error code.
int window_shape_error(int top, int left, int bottom, int right, int box_type);
// A window record of that shape and those colours, not yet on the screen.
Window window_of_shape(int top, int left, int bottom, int right, int box_type, std::uint8_t border_attr,
                       std::uint8_t window_attr);

void draw_border(const Window& w);
void fill_interior(const Window& w, std::uint8_t ch, std::uint8_t attr);
// Blanks interior row `row` from `column` to its end in the writing colour.
void blank_interior_row(const Window& w, int row, int column);
// Marks `count` cells of interior row `row` from `column` (see
// screen::Cell), as far as the interior reaches.
void mark_interior(const Window& w, int row, int column, int count);

// Keeps the cells beneath the shadow and gives them the shadow attribute;
// a shadow drawn before is taken away first.
void apply_shadow(Window& w);
void remove_shadow(Window& w);

// Keeps what lies beneath a window about to be drawn.
void keep_beneath(Window& w);
// Keeps what lies beneath the window, then shows its kept cells (and its
// shadow) on top.
void put_on(Window& w);
// Keeps the window's cells, then puts back what lay beneath it.
void take_off(Window& w);
// Bytes a shadow of this window keeps, and those put_on will need.
std::size_t shadow_bytes(const Window& w);
std::size_t bytes_to_show(const Window& w);

// The screen cursor goes to the window's cursor.
void show_window_cursor(const Window& w);
// After the active window changed: its cursor, and its help category when
// it recorded one.
void active_window_changed();

}  // namespace kit
