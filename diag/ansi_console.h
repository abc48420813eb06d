#pragma once
// The DOS console with its ANSI driver: a stream of characters written at the
// BIOS cursor onto the 80x25 text screen. It understands the sequences the
// diagnostics send (cursor position, clear screen, colours) and the control
// characters the DOS console acts on; everything else is drawn as it comes.
#include <cstdint>
#include <string_view>

#include "screen/text_screen.h"

namespace diag {

class AnsiConsole {
public:
    // Writes one character: printable ones at the cursor, which then moves
    // on, wrapping at the right edge and scrolling at the bottom.
    void write(std::uint8_t ch);
    // Writes characters up to the first "$" (the DOS string terminator) or
    // the end of `text`. A NUL shows as one blank.
    void write_text(std::string_view text);

    // BIOS cursor positions, 0-based.
    int row() const { return screen_.cursor_row(); }
    int column() const { return screen_.cursor_col(); }
    // A position off the screen is brought to the nearest edge.
    void move_to(int row, int col);

    std::uint8_t attribute() const { return attr_; }
    const screen::TextScreen& screen() const { return screen_; }

private:
    enum class Parse { text, escape, sequence };

    void draw(std::uint8_t ch);
    void line_feed();
    void clear();
    void run_sequence(std::uint8_t final_byte);
    void set_graphics(int param);
    int param_or(int index, int fallback) const;

    screen::TextScreen screen_;
    std::uint8_t attr_ = 0x07;

    // The escape sequence being read: ESC "[" parameters final byte.
    static constexpr int max_params = 8;
    Parse parse_ = Parse::text;
    int params_[max_params] = {};
    int param_count_ = 0;
    bool param_started_ = false;
    bool foreign_ = false;
};

}  // namespace diag
