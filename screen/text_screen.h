#pragma once
// The 80x25 PC text screen that both programs draw into. Nothing reaches the
// terminal except through a Display presenting one of these.
#include <array>
#include <cstdint>
#include <string>

namespace screen {

inline constexpr int columns = 80;
inline constexpr int rows = 25;

// One character cell: a code page 437 character and a PC attribute (high
// nibble background, low nibble foreground, bit 7 blink).
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    // A quick-select letter or a cross-reference. Colours set it apart; a
    // monochrome screen, which maps it to the attribute of the text around
    // it, has the display underline it instead.
    bool marked = false;
    bool operator==(const Cell&) const = default;
};

// Whether a character shows as an empty cell: the space, and NUL and FFh,
// which the PC draws as blanks too.
inline bool shows_blank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

// Cursor shape as the BIOS keeps it: start and end scan lines. A start line
// with bit 5 set hides the cursor there; we keep visibility separately.
struct CursorShape {
    std::uint8_t start = 6;
    std::uint8_t end = 7;
    bool operator==(const CursorShape&) const = default;
};

class TextScreen {
public:
    TextScreen();

    Cell& at(int row, int col);
    const Cell& at(int row, int col) const;
    static bool inside(int row, int col) { return row >= 0 && row < rows && col >= 0 && col < columns; }

    // Writes that fall outside the screen are dropped. Each write, of an
    // attribute too, clears the cell's mark.
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr);
    void put_text(int row, int col, const std::string& cp437, std::uint8_t attr);
    void set_attr(int row, int col, std::uint8_t attr);
    void fill(std::uint8_t ch, std::uint8_t attr);
    void mark(int row, int col);

    // Whether the attributes went through the monochrome mapping, so that
    // the display shows them as a monochrome screen would, marks included,
    // also on a terminal that has colours.
    bool monochrome() const { return monochrome_; }
    void set_monochrome(bool monochrome) { monochrome_ = monochrome; }

    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }
    void set_cursor(int row, int col);
    bool cursor_visible() const { return cursor_visible_; }
    void set_cursor_visible(bool visible) { cursor_visible_ = visible; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    void set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }

    // The beep counter: a Display sounds one beep per increment it sees.
    unsigned beeps() const { return beeps_; }
    void beep() { ++beeps_; }

    // Text of cells as code page 437 bytes.
    std::string text(int row, int col, int count) const;
    std::string row_text(int row) const { return text(row, 0, columns); }
    // Whether any cell shows a character rather than a blank.
    bool holds_text() const;
    // Readable dump of characters (as UTF-8) and a line per row; used in
    // test failure messages.
    std::string dump() const;

    bool same_cells(const TextScreen& other) const { return cells_ == other.cells_; }
    bool operator==(const TextScreen&) const = default;

private:
    std::array<Cell, rows * columns> cells_;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    bool cursor_visible_ = true;
    bool monochrome_ = false;
    CursorShape cursor_shape_;
    unsigned beeps_ = 0;
};

}  // namespace screen
