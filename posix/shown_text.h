#pragma once
// Texts from outside (file names, arguments, keys of a file) as a message
// shows them. A terminal takes a control character as a command: an escape
// sequence could retitle the window, move the cursor or hide the rest of the
// line, and a newline would break a one-line message in two. So every
// control character (C0, DEL, C1) is written as a JSON escape ("\u001B"),
// and a byte that is not part of a UTF-8 character as "\xFF"; everything
// else is kept as it was.
#include <cstddef>
#include <string>
#include <string_view>

namespace posix {

// No cut: every character shown, escaped where it must be.
inline constexpr std::size_t whole_text = 0;

// `text` escaped; with `max_characters` above 0, cut after that many
// characters with "..." to say so. An escape counts as one character.
std::string shown_text(std::string_view text, std::size_t max_characters = whole_text);

// The same in double quotes, with a quote or a backslash inside escaped
// too, so that the quotes are the text's own bounds. Cut after 40
// characters by default: enough to recognise a name or a key.
std::string quoted_for_message(std::string_view text, std::size_t max_characters = 40);

// One character of UTF-8 text at the start of `text` (which is not empty):
// how many bytes it takes, and whether it is to be escaped. A byte that
// does not begin a whole, well-formed character is one byte long and
// `stray`.
struct ShownCharacter {
    std::size_t length = 1;
    bool stray = false;
    bool control = false;
    unsigned code = 0;  // the character, or the stray byte
};
ShownCharacter next_character(std::string_view text);

// How `c` is written: its escape, or its bytes from `text` unchanged.
void append_character(std::string& out, std::string_view text, const ShownCharacter& c);

}  // namespace posix
