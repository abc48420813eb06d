#include "screen/terminal_type.h"

// Only this file reads terminfo itself: its header defines names (such as
// `columns`) that the rest of the screen code uses for its own.
#include "screen/curses_wrap.h"
#define screen curses_screen_t
#include <term.h>
#undef screen

#include <cstdint>
#include <cstdlib>

namespace screen {

std::string printable_terminal_type(const char* term) {
    std::string out;
    for (const char* p = term; p != nullptr && *p != '\0'; ++p) {
        if (out.size() == 40) {
            out += "...";
            break;
        }
        const auto ch = static_cast<unsigned char>(*p);
        out += (ch >= 0x20 && ch < 0x7F) ? static_cast<char>(ch) : '?';
    }
    return out;
}

const char* string_capability(const char* name) {
    // terminfo answers -1 for a name that is no string capability, and
    // nothing for one the entry lacks.
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(static_cast<std::intptr_t>(-1)) ? nullptr : value;
}

std::string terminal_type_problem(const char* term, int output_fd) {
    const char* name = term != nullptr ? term : std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
        return "TERM is not set, so the type of the terminal is not known";
    }
    const std::string shown = "\"" + printable_terminal_type(name) + "\"";
    int status = 0;
    if (setupterm(name, output_fd, &status) != OK) {
        if (status == -1) return "the terminal type " + shown + " cannot be looked up: no terminfo database";
        return "the terminal type " + shown + " has no terminfo entry (check TERM)";
    }
    const bool full_screen = string_capability("cup") != nullptr;
    del_curterm(cur_term);
    if (!full_screen) return "the terminal type " + shown + " cannot show a full screen (check TERM)";
    return {};
}

}  // namespace screen
