/*
 * Keeps the screen as one flat array of cells, row after row, with bounds checked by the callers
 * of at() and not in at() itself. Single characters and strings both go through put(), while
 * fill() replaces the whole array. On the way back, dump() builds its lines from row_text(), which
 * goes through text().
 */
#include "screen/text_screen.h"

#include "screen/cp437.h"

namespace screen {

TextScreen::TextScreen() { cells_.fill(Cell{}); }

Cell& TextScreen::at(int row, int col) { return cells_[static_cast<std::size_t>(row * columns + col)]; }

const Cell& TextScreen::at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row * columns + col)];
}

void TextScreen::put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    // The check also stops a wrap: row 0, column 80 would be index 80, the first cell of row 1.
    if (!inside(row, col)) return;
    // A Cell built from two values has marked at its default, false, which is how a write clears
    // the mark.
    at(row, col) = Cell{ch, attr};
}

void TextScreen::put_text(int row, int col, const std::string& cp437, std::uint8_t attr) {
    for (char c : cp437) put(row, col++, static_cast<std::uint8_t>(c), attr);
}

void TextScreen::set_attr(int row, int col, std::uint8_t attr) {
    if (!inside(row, col)) return;
    at(row, col).attr = attr;
    at(row, col).marked = false;
}

void TextScreen::mark(int row, int col) {
    if (inside(row, col)) at(row, col).marked = true;
}

bool TextScreen::holds_text() const {
    for (const Cell& cell : cells_) {
        if (!shows_blank(cell.ch)) return true;
    }
    return false;
}

void TextScreen::fill(std::uint8_t ch, std::uint8_t attr) { cells_.fill(Cell{ch, attr}); }

void TextScreen::set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
}

std::string TextScreen::text(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count; ++c) {
        if (inside(row, c)) out += static_cast<char>(at(row, c).ch);
    }
    return out;
}

std::string TextScreen::dump() const {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        if (r < 10) out += ' ';
        out += std::to_string(r);
        out += '|';
        out += cp437_to_utf8(row_text(r));
        out += "|\n";
    }
    out += "cursor " + std::to_string(cursor_row_) + "," + std::to_string(cursor_col_) +
           (cursor_visible_ ? " shown" : " hidden") + "\n";
    return out;
}

}  // namespace screen
