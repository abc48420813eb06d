#include "diag/ansi_console.h"

#include <algorithm>

namespace diag {

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t blank = ' ';

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan,
// white) in the PC's attribute order, which swaps red and blue.
constexpr std::uint8_t pc_colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Large enough for any screen position; keeps a long run of digits from
// overflowing.
constexpr int max_param_value = 9999;

}  // namespace

void AnsiConsole::write_text(std::string_view text) {
    for (char c : text) {
        if (c == '$') return;
        write(static_cast<std::uint8_t>(c));
    }
}

void AnsiConsole::write(std::uint8_t ch) {
    switch (parse_) {
        case Parse::escape:
            if (ch == '[') {
                parse_ = Parse::sequence;
                param_count_ = 0;
                param_started_ = false;
                foreign_ = false;
                std::fill(std::begin(params_), std::end(params_), 0);
                return;
            }
            // Not a sequence after all: the ESC is dropped, the character
            // is written as usual.
            parse_ = Parse::text;
            break;
        case Parse::sequence:
            if (ch >= '0' && ch <= '9') {
                if (param_count_ < max_params) {
                    int& p = params_[param_count_];
                    p = std::min(p * 10 + (ch - '0'), max_param_value);
                }
                param_started_ = true;
                return;
            }
            if (ch == ';') {
                if (param_count_ < max_params) ++param_count_;
                param_started_ = false;
                return;
            }
            if (ch >= 0x20 && ch <= 0x3F) {
                // Private markers and intermediates: a sequence of some
                // other terminal, read to its end and dropped.
                foreign_ = true;
                return;
            }
            if (param_started_ && param_count_ < max_params) ++param_count_;
            parse_ = Parse::text;
            if (ch >= 0x40 && ch <= 0x7E) {
                if (!foreign_) run_sequence(ch);
                return;
            }
            // A control character cuts the sequence short and acts as usual.
            break;
        case Parse::text:
            break;
    }

    switch (ch) {
        case esc:
            parse_ = Parse::escape;
            return;
        case 0x00:
            draw(blank);
            return;
        case 0x07:
            screen_.beep();
            return;
        case 0x08:
            if (column() > 0) screen_.set_cursor(row(), column() - 1);
            return;
        case 0x09:
            do {
                draw(blank);
            } while (column() % 8 != 0);
            return;
        case 0x0A:
            line_feed();
            return;
        case 0x0D:
            screen_.set_cursor(row(), 0);
            return;
        default:
            draw(ch);
            return;
    }
}

void AnsiConsole::move_to(int row, int col) {
    screen_.set_cursor(std::clamp(row, 0, screen::rows - 1), std::clamp(col, 0, screen::columns - 1));
}

void AnsiConsole::draw(std::uint8_t ch) {
    screen_.put(row(), column(), ch, attr_);
    if (column() + 1 < screen::columns) {
        screen_.set_cursor(row(), column() + 1);
        return;
    }
    screen_.set_cursor(row(), 0);
    line_feed();
}

void AnsiConsole::line_feed() {
    if (row() + 1 < screen::rows) {
        screen_.set_cursor(row() + 1, column());
        return;
    }
    for (int r = 1; r < screen::rows; ++r) {
        for (int c = 0; c < screen::columns; ++c) screen_.at(r - 1, c) = screen_.at(r, c);
    }
    for (int c = 0; c < screen::columns; ++c) screen_.put(screen::rows - 1, c, blank, attr_);
}

void AnsiConsole::clear() {
    screen_.fill(blank, attr_);
    screen_.set_cursor(0, 0);
}

int AnsiConsole::param_or(int index, int fallback) const {
    if (index >= param_count_ || params_[index] == 0) return fallback;
    return params_[index];
}

void AnsiConsole::run_sequence(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'H':
        case 'f':
            move_to(param_or(0, 1) - 1, param_or(1, 1) - 1);
            return;
        case 'J':
            if (param_count_ > 0 && params_[0] == 2) clear();
            return;
        case 'm':
            if (param_count_ == 0) set_graphics(0);
            for (int i = 0; i < param_count_; ++i) set_graphics(params_[i]);
            return;
        default:
            // Sequences the diagnostics never send are read and dropped.
            return;
    }
}

void AnsiConsole::set_graphics(int param) {
    if (param == 0) {
        attr_ = 0x07;
    } else if (param >= 30 && param <= 37) {
        attr_ = static_cast<std::uint8_t>((attr_ & 0xF8) | pc_colour_of_ansi[param - 30]);
    } else if (param >= 40 && param <= 47) {
        attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | (pc_colour_of_ansi[param - 40] << 4));
    }
}

}  // namespace diag
