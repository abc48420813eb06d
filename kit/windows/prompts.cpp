/*
 * Asks for a one-key answer and shows an error message in a box that stays up until a key comes.
 * Both calls wait inside read_key and leave their outcome in the kit's error state. The error box
 * is an ordinary window on the window stack: it opens on top, is filled, and is closed again
 * before the call returns, so the window below it becomes active once more.
 */
#include "kit/prompts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "kit/core/kit_state.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "kit/window.h"
#include "screen/keys.h"

namespace kit {

namespace {

constexpr std::uint8_t error_box_attr = 0x4F;  // white on red
constexpr std::uint8_t error_box_shadow = 0x07;
constexpr std::string_view error_box_title = "[ Error ]";
constexpr int error_box_widest_line = 74;

// toupper is undefined for negative values, and a plain char above 0x7F may be one, hence the step
// through unsigned char.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The message's lines: its own line ends, and pieces of a line too wide for
// the screen.
std::vector<std::string_view> message_lines(std::string_view message) {
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = message.find('\n');
        std::string_view line = message.substr(0, end);
        // The body runs once even for an empty line, so blank lines keep their row and an empty
        // message still gives one. A line of 100 characters becomes pieces of 74 and 26.
        do {
            lines.push_back(line.substr(0, error_box_widest_line));
            line.remove_prefix(std::min(line.size(), std::size_t{error_box_widest_line}));
        } while (!line.empty());
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

char ask_char(std::string_view valid, char default_answer) {
    for (;;) {
        const std::uint16_t key = read_key();
        if (key == screen::key::esc) {
            set_error(err::escape);
            return 0;
        }
        char answer = 0;
        // Enter takes the default without checking it against the valid characters; a default of 0
        // makes Enter count as no answer, and the loop waits on.
        if (key == screen::key::enter) {
            answer = upper(default_answer);
        } else {
            const char typed = upper(static_cast<char>(key & 0xFF));
            if (typed != 0 && std::any_of(valid.begin(), valid.end(), [typed](char v) { return upper(v) == typed; })) {
                answer = typed;
            }
        }
        if (answer == 0) continue;
        if (active_window()) write_text(std::string_view(&answer, 1));
        set_error(err::none);
        return answer;
    }
}

int error_box(std::string_view message) {
    const std::vector<std::string_view> lines = message_lines(message);
    std::size_t widest = error_box_title.size();
    for (std::string_view line : lines) widest = std::max(widest, line.size());
    const int width = static_cast<int>(widest) + 4;  // a blank each side, and the border
    const int height = static_cast<int>(lines.size()) + 4;
    const int top = std::max(0, (screen::rows - height) / 2);
    const int left = (screen::columns - width) / 2;
    const int bottom = std::min(screen::rows - 1, top + height - 1);

    // Read before the box opens, since hide_cursor below changes it and the old setting goes back
    // at the end.
    const bool cursor_was_visible = state.screen.cursor_visible();
    if (open_window(top, left, bottom, left + width - 1, box_single, error_box_attr, error_box_attr) == 0) {
        return state.error;
    }
    draw_window_shadow(error_box_shadow);
    set_window_title(error_box_title, title_centred, error_box_attr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        print_centred(static_cast<int>(i) + 1, error_box_attr, lines[i]);
    }
    hide_cursor();
    state.screen.beep();
    flush_type_ahead();
    read_key();
    close_window();
    state.screen.set_cursor_visible(cursor_was_visible);
    return set_error(err::none);
}

}  // namespace kit
