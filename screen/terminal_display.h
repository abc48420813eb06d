#pragma once
// The Display on a real terminal, through ncursesw. Only cells that changed
// since the last present are sent. The terminal is given back as it was when
// the display is destroyed, and also when the process is ended by a signal.
// A terminal that goes away (its input ends, or it hangs up) ends the
// process as the hang-up signal does, the terminal given back first.
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/terminal_colours.h"
#include "screen/text_screen.h"

struct curses_screen_t;  // ncurses' SCREEN

namespace screen {

struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TerminalDisplay : public Display {
public:
    struct Options {
        // nullptr: standard input and output where they are a terminal,
        // the controlling terminal where they are not.
        std::FILE* input = nullptr;
        std::FILE* output = nullptr;
        const char* term = nullptr;        // nullptr: $TERM
        bool handle_signals = true;        // restore the terminal on fatal signals
    };

    // Throws TerminalError, with one line that names the problem, when there
    // is no terminal, its type is not known or it cannot show a full screen.
    // Nothing has been drawn then.
    TerminalDisplay();
    explicit TerminalDisplay(const Options& options);
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void present(const TextScreen& screen) override;
    std::uint16_t read_key() override;
    bool key_ready() override;
    void beep() override;
    // The last screen is written out as plain text when the display goes,
    // after the terminal has left its full-screen mode. On a terminal
    // without an alternate screen it simply stays where it was drawn.
    void keep_last_screen_on_exit() override { keep_last_screen_ = true; }

    // Sends the whole screen again at the next present.
    void force_full_repaint();
    bool utf8() const { return utf8_; }

private:
    bool large_enough() const;
    void wait_until_large_enough();
    void draw_cell(int row, int col, const Cell& cell);
    void draw_all();
    void place_cursor();
    int colour_pair(const TerminalColour& colour);
    std::uint16_t decode(bool as_key, unsigned code);
    int next_input(unsigned& code, bool& as_key, int wait_ms);
    // After a read that found no key: ends the process when the input has
    // ended or the terminal has hung up.
    void end_if_input_ended() const;
    void take_signals(bool handle);
    void give_back_signals();

    curses_screen_t* term_ = nullptr;
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> own_terminal_;  // the controlling terminal, opened here
    int input_fd_ = -1;
    std::FILE* output_ = nullptr;
    bool has_alternate_screen_ = false;
    bool keep_last_screen_ = false;
    bool utf8_ = false;
    ColourDepth depth_ = ColourDepth::none;
    // Colour pairs belong to one ncurses screen; each display makes its own.
    std::array<bool, 1 + 16 * 8> pair_made_{};
    struct SavedSignal {
        int number;
        struct sigaction action;
    };
    std::vector<SavedSignal> saved_signals_;  // what the program had before
    TextScreen shown_;
    bool shown_valid_ = false;
    unsigned beeps_seen_ = 0;
    bool have_screen_ = false;
    TextScreen last_;
};

}  // namespace screen
