// The fatal stop. Its message goes where DOS would have printed it: at the
// cursor, over whatever is on the screen, with no window of its own, since
// the window kit may be what failed.
#include <string>

#include "builder/shell.h"
#include "builder/state.h"
#include "kit/kit_error.h"
#include "kit/video.h"
#include "screen/program_exit.h"
#include "screen/text_screen.h"

namespace builder {

namespace {

constexpr std::uint8_t blank_attribute = 0x07;
constexpr int tab_width = 8;

void scroll_up(screen::TextScreen& s) {
    for (int r = 1; r < screen::rows; ++r) {
        for (int c = 0; c < screen::columns; ++c) s.at(r - 1, c) = s.at(r, c);
    }
    for (int c = 0; c < screen::columns; ++c) s.at(screen::rows - 1, c) = screen::Cell{' ', blank_attribute};
}

void new_line(screen::TextScreen& s, int& row, int& column) {
    column = 0;
    if (row == screen::rows - 1) {
        scroll_up(s);
    } else {
        ++row;
    }
}

// Writes the way the console does: a line feed starts the next line at its
// beginning, a tab goes to the next 8-column stop, long lines wrap, the
// screen scrolls at the bottom, and each cell keeps its colour.
void print_on_plain_screen(screen::TextScreen& s, const std::string& text) {
    int row = s.cursor_row();
    int column = s.cursor_col();
    for (const char ch : text) {
        if (ch == '\n') {
            new_line(s, row, column);
            continue;
        }
        if (ch == '\t') {
            column = (column / tab_width + 1) * tab_width;
        } else {
            s.at(row, column).ch = static_cast<std::uint8_t>(ch);
            ++column;
        }
        if (column >= screen::columns) new_line(s, row, column);
    }
    s.set_cursor(row, column);
}

}  // namespace

std::string error_exit_message(int code) {
    switch (code) {
        case exit_code::kit_failure:
            return std::string(kit::kit_error_text());
        case exit_code::command_line:
            return std::string(syntax_text);
        case exit_code::no_memory:
            return "Memory allocation error";
        case exit_code::too_many_devices:
            return "Too many PCI devices\n";
        default:
            return {};
    }
}

void error_exit(int code) {
    if (code == exit_code::none) return;
    state.exit_message = "\n" + error_exit_message(code) + "\n";
    if (state.display) {
        screen::TextScreen shown = kit::screen();
        print_on_plain_screen(shown, state.exit_message);
        state.display->present(shown);
    }
    throw screen::ProgramExit{code};
}

}  // namespace builder
