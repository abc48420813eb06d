#pragma once
// Whether a terminal type can carry a full screen, asked of the terminfo
// database before anything is drawn.
#include <string>

namespace screen {

// Empty when `term` (nullptr: $TERM) names a terminfo entry that can place
// the cursor; otherwise one line that says what is wrong: TERM unset, a type
// with no entry, a dumb terminal or a printer.
std::string terminal_type_problem(const char* term, int output_fd);

// The string capability `name` (such as "cup") of the terminal set up now,
// or nullptr when its entry has none.
const char* string_capability(const char* name);

// A terminal type as a message may show it: printable, and not too long.
std::string printable_terminal_type(const char* term);

}  // namespace screen
