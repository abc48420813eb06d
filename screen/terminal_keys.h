#pragma once
// Terminal input in PC key codes. ncurses hands over either a character or
// one of its KEY_ codes; both become the code the PC keyboard BIOS gives.
#include <cstdint>

namespace screen {

// A character read from the terminal (not an ncurses KEY_ code). Returns 0
// for one that has no PC key. ESC itself is handled by the caller, since it
// may start an Alt combination.
std::uint16_t pc_key_of_char(char32_t ch);

// ESC followed at once by `ch`: Alt with that key. 0 when it is no Alt key.
std::uint16_t pc_alt_key_of_char(char32_t ch);

// An ncurses KEY_ code. 0 when it has no PC key.
std::uint16_t pc_key_of_curses_key(int code);

// Codes we give to sequences ncurses has no name for (Ctrl with the
// cursor keys, alternative forms of the cursor and function keys).
inline constexpr int first_private_key = 0x1000;

}  // namespace screen
