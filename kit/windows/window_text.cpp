// Text output into the active window.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"
#include "kit/window.h"
#include "kit/windows/window_drawing.h"

namespace kit {

namespace {

// Bytes write_text acts on; print_at and its kin put the same bytes on the screen as plain cells.
constexpr char bel = 0x07;
constexpr char backspace = 0x08;
constexpr char tab = 0x09;
constexpr char line_feed = 0x0A;
constexpr char carriage_return = 0x0D;
constexpr char escape = 0x1B;
constexpr int tab_stop = 8;
constexpr std::size_t formatted_limit = 255;

void put_interior(const Window& w, int row, int column, char ch, std::uint8_t attr) {
    state.screen.at(w.interior_top() + row, w.interior_left() + column) =
        screen::Cell{static_cast<std::uint8_t>(ch), attr};
}

bool inside_interior(const Window& w, int row, int column) {
    return row >= 0 && row < w.interior_rows() && column >= 0 && column < w.interior_columns();
}

// Writes from `column` on along an interior row, as far as the row goes.
int print_in_row(const Window& w, int row, int column, std::uint8_t attr, std::string_view text) {
    const std::uint8_t a = shown_attribute(attr);
    // The callers pass a column inside the interior, so room is at least 1. The window's cursor is
    // neither used nor moved.
    const int room = w.interior_columns() - column;
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < length && i < room; ++i) put_interior(w, row, column + i, text[static_cast<std::size_t>(i)], a);
    return set_error(length > room ? err::string_too_long : err::none);
}

// Rows are copied from the top down, so a row is read before it is overwritten. With a single
// interior row there is nothing to copy and it is just blanked, in the writing colour.
void scroll_up(const Window& w) {
    for (int r = 1; r < w.interior_rows(); ++r) {
        for (int c = 0; c < w.interior_columns(); ++c) {
            state.screen.at(w.interior_top() + r - 1, w.interior_left() + c) =
                state.screen.at(w.interior_top() + r, w.interior_left() + c);
        }
    }
    blank_interior_row(w, w.interior_rows() - 1, 0);
}

void new_line(Window& w) {
    w.cursor_column = 0;
    if (w.cursor_row + 1 < w.interior_rows()) {
        ++w.cursor_row;
    } else {
        scroll_up(w);
    }
}

}  // namespace

int set_text_colour(std::uint8_t attr) {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    w->text_attr = attr;
    return set_error(err::none);
}

// Gives the colour the window was opened with, which set_text_colour leaves alone. The error state
// is not touched here, even without an active window.
std::optional<std::uint8_t> active_window_attribute() {
    const Window* w = active_window();
    if (!w) return std::nullopt;
    return w->window_attr;
}

int move_cursor_in_window(int row, int column) {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (!inside_interior(*w, row, column)) return set_error(err::invalid_coordinates);
    w->cursor_row = row;
    w->cursor_column = column;
    show_window_cursor(*w);
    return set_error(err::none);
}

bool read_cursor_in_window(int& row, int& column) {
    const Window* w = active_window();
    if (!w) {
        set_error(err::no_active_window);
        return false;
    }
    row = w->cursor_row;
    // A wrap due is reported as the last column: in a 20-column interior a stored 20 reads as 19.
    column = std::min(w->cursor_column, w->interior_columns() - 1);
    set_error(err::none);
    return true;
}

int clear_to_line_end() {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    // With a wrap due the cursor is past the row's last cell, so nothing is left to blank; the
    // cursor stays where it is.
    if (w->cursor_column < w->interior_columns()) blank_interior_row(*w, w->cursor_row, w->cursor_column);
    return set_error(err::none);
}

int clear_to_window_end() {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (w->cursor_column < w->interior_columns()) blank_interior_row(*w, w->cursor_row, w->cursor_column);
    for (int r = w->cursor_row + 1; r < w->interior_rows(); ++r) blank_interior_row(*w, r, 0);
    return set_error(err::none);
}

int clear_window() {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    // Fills with blanks in the writing colour, not with the fill character and colour the window
    // was opened with.
    fill_interior(*w, ' ', w->text_attr);
    w->cursor_row = 0;
    w->cursor_column = 0;
    show_window_cursor(*w);
    return set_error(err::none);
}

int print_at(int row, int column, std::uint8_t attr, std::string_view text) {
    const Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (!inside_interior(*w, row, column)) return set_error(err::invalid_coordinates);
    return print_in_row(*w, row, column, attr, text);
}

int print_centred(int row, std::uint8_t attr, std::string_view text) {
    const Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (!inside_interior(*w, row, 0)) return set_error(err::invalid_coordinates);
    const int length = static_cast<int>(text.size());
    // A 7-character text in 20 columns starts at (20 - 7) / 2 = 6, the odd blank going to the
    // right; a text as wide as the row or wider starts at 0 and is cut at the right edge.
    const int column = length < w->interior_columns() ? (w->interior_columns() - length) / 2 : 0;
    return print_in_row(*w, row, column, attr, text);
}

int print_right_aligned(int row, int end_column, std::uint8_t attr, std::string_view text) {
    const Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    if (!inside_interior(*w, row, end_column)) return set_error(err::invalid_coordinates);
    // A text longer than the room up to the end column loses its beginning,
    // so that its end stays where it was asked for.
    const int length = static_cast<int>(text.size());
    // With end column 9, 4 characters start at 6, while 12 characters give -2: the first two are
    // dropped and the other ten fill columns 0 to 9.
    const int start = end_column + 1 - length;
    if (start < 0) {
        print_in_row(*w, row, 0, attr, text.substr(static_cast<std::size_t>(-start)));
        // Replaces the result print_in_row set, which knows only the shortened text.
        return set_error(err::string_too_long);
    }
    return print_in_row(*w, row, start, attr, text);
}

int write_text(std::string_view text) {
    Window* w = active_window();
    if (!w) return set_error(err::no_active_window);
    const int columns = w->interior_columns();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        switch (ch) {
            case bel:
                state.screen.beep();
                break;
            case backspace:
                // Moves without erasing and stops at the row's start.
                if (w->cursor_column > 0) --w->cursor_column;
                break;
            // Column 3 goes to 8 and 8 to 16; in a 20-column interior, 17 would go to 24 and is
            // held at 20. The cells passed over keep their contents.
            case tab:
                // A stop beyond the right edge leaves a wrap due, as a
                // character written into the last column does.
                w->cursor_column = std::min((w->cursor_column / tab_stop + 1) * tab_stop, columns);
                break;
            case line_feed:
                new_line(*w);
                break;
            case carriage_return:
                w->cursor_column = 0;
                break;
            case escape:
                // ESC "A" and an attribute byte switch the writing colour;
                // an ESC before anything else is dropped.
                if (i + 1 < text.size() && text[i + 1] == 'A') {
                    if (i + 2 < text.size()) w->text_attr = static_cast<std::uint8_t>(text[i + 2]);
                    // Together with the loop's own step this passes the ESC, the A and the
                    // attribute byte; a text that stops right after the A ends the loop with the
                    // colour unchanged.
                    i += 2;
                }
                break;
            default:
                // The wrap waits for the next character, so filling the last cell of the bottom
                // row does not scroll yet.
                if (w->cursor_column >= columns) new_line(*w);
                put_interior(*w, w->cursor_row, w->cursor_column, ch, shown_attribute(w->text_attr));
                ++w->cursor_column;
                break;
        }
    }
    show_window_cursor(*w);
    return set_error(err::none);
}

int write_formatted(const char* format, ...) {
    if (!active_window()) return set_error(err::no_active_window);
    if (!format) return set_error(err::invalid_format);
    char buffer[formatted_limit + 1];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf returns the length the whole text would have had, so one over the limit is refused
    // outright and none of it is written; 255 characters still pass.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) return set_error(err::invalid_format);
    if (static_cast<std::size_t>(length) > formatted_limit) return set_error(err::string_too_long);
    return write_text(std::string_view(buffer, static_cast<std::size_t>(length)));
}

}  // namespace kit
