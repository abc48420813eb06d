/*
 * Converts between cells counted from 1 and the console's positions counted from 0, and assembles
 * texts whose pieces carry their own positions.
 */
#include "diag/screen_text.h"

#include "diag/console.h"

namespace diag {

void go_to(ScreenCell cell) { set_cursor(cell.row - 1, cell.column - 1); }

ScreenCell current_cell() {
    const CursorPosition at = get_cursor();
    return {at.row + 1, at.col + 1};
}

void put_blanks(int count) {
    for (int i = 0; i < count; ++i) put_char(' ');
}

void ScreenText::add(ScreenCell cell, std::string_view characters) {
    if (!text_.empty()) text_ += '\0';
    text_ += "\x1b[" + std::to_string(cell.row) + ';' + std::to_string(cell.column) + 'H';
    text_ += characters;
}

std::string ScreenText::take() {
    std::string text = std::move(text_);
    // A moved-from string has no guaranteed content; clearing it lets the next text start empty.
    text_.clear();
    text += '$';
    return text;
}

}  // namespace diag
