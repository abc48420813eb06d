// Borders, titles, border texts and shadows of the active window.
#include <array>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"
#include "kit/window.h"
#include "kit/windows/window_drawing.h"

namespace kit {

namespace {

constexpr std::array<BoxCharacters, 5> boxes = {{
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},  // single line
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // double line
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD},  // single across, double down
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},  // double across, single down
    {0xDC, 0xDC, 0xDC, 0xDB, 0xDB, 0xDF, 0xDF, 0xDF},  // half blocks
}};

// Writes a text into a border row between the window's corners' columns,
// cut at the window's right edge; false when it had to be cut.
bool put_on_border_row(const Window& w, int row, int column, std::string_view text, std::uint8_t attr) {
    const std::uint8_t a = shown_attribute(attr);
    bool whole = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int c = column + static_cast<int>(i);
        if (c > w.right) {
            whole = false;
            break;
        }
        state.screen.at(row, c) = screen::Cell{static_cast<std::uint8_t>(text[i]), a};
    }
    return whole;
}

}  // namespace

const BoxCharacters* box_characters(int box_type) {
    if (box_type < 0 || box_type >= static_cast<int>(boxes.size())) return nullptr;
    return &boxes[static_cast<std::size_t>(box_type)];
}

int draw_window_shadow(std::uint8_t attr) {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (!memory_available(shadow_bytes(*w))) return set_error(err::no_memory);
    w->shadow = true;
    w->shadow_attr = attr;
    apply_shadow(*w);
    return set_error(err::none);
}

int set_window_title(std::string_view text, int position, std::uint8_t attr) {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (w->border() == 0) return set_error(err::no_border);
    const int room = w->width() - 2;
    const int length = static_cast<int>(text.size());
    if (length > room) return set_error(err::string_too_long);
    // The title drawn before goes back to border line.
    const BoxCharacters* box = box_characters(w->box);
    const screen::Cell line{box->top, shown_attribute(w->border_attr)};
    for (int i = 0; i < w->title_length; ++i) state.screen.at(w->top, w->title_column + i) = line;
    int column = w->left + 1;
    if (position == title_centred) column += (room - length) / 2;
    if (position == title_right) column += room - length;
    put_on_border_row(*w, w->top, column, text, attr);
    w->title_column = column;
    w->title_length = length;
    return set_error(err::none);
}

int print_on_border(std::string_view text, int where, int column, std::uint8_t attr) {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (w->border() == 0) return set_error(err::no_border);
    if ((where != border_top && where != border_bottom) || column < 0 || column >= w->width()) {
        return set_error(err::invalid_coordinates);
    }
    const int row = where == border_top ? w->top : w->bottom;
    const bool whole = put_on_border_row(*w, row, w->left + column, text, attr);
    return set_error(whole ? err::none : err::string_too_long);
}

}  // namespace kit
