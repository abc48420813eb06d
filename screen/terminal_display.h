#pragma once
// The Display on a real terminal, through ncursesw. Only cells that changed
// since the last present are sent. The terminal is given back as it was when
// the display is destroyed, and also when the process is ended by a signal.
#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "screen/display.h"
#include "screen/text_screen.h"

struct curses_screen_t;  // ncurses' SCREEN

namespace screen {

struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TerminalDisplay : public Display {
public:
    struct Options {
        std::FILE* input = stdin;
        std::FILE* output = stdout;
        const char* term = nullptr;        // nullptr: $TERM
        bool handle_signals = true;        // restore the terminal on fatal signals
    };

    // Throws TerminalError when the terminal cannot be set up.
    TerminalDisplay();
    explicit TerminalDisplay(const Options& options);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void present(const TextScreen& screen) override;
    std::uint16_t read_key() override;
    bool key_ready() override;
    void beep() override;

    // Sends the whole screen again at the next present.
    void force_full_repaint();
    bool utf8() const { return utf8_; }

private:
    bool large_enough() const;
    void wait_until_large_enough();
    void draw_cell(int row, int col, const Cell& cell);
    void draw_all();
    void place_cursor();
    int colour_pair(std::uint8_t attr);
    std::uint16_t decode(bool as_key, unsigned code);
    int next_input(unsigned& code, bool& as_key, int wait_ms);

    curses_screen_t* term_ = nullptr;
    bool utf8_ = false;
    int colours_ = 8;
    // Colour pairs belong to one ncurses screen; each display makes its own.
    std::array<bool, 1 + 16 * 8> pair_made_{};
    TextScreen shown_;
    bool shown_valid_ = false;
    unsigned beeps_seen_ = 0;
    bool have_screen_ = false;
    TextScreen last_;
    bool pending_ = false;
    unsigned pending_code_ = 0;
    bool pending_as_key_ = false;
};

}  // namespace screen
