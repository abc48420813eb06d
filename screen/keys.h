#pragma once
// PC BIOS key codes: scan code in the high byte, ASCII in the low byte
// (0 for keys without one).
#include <cstdint>
#include <string_view>
#include <vector>

namespace screen::key {

inline constexpr std::uint16_t esc = 0x011B;
inline constexpr std::uint16_t enter = 0x1C0D;
inline constexpr std::uint16_t ctrl_enter = 0x1C0A;
inline constexpr std::uint16_t tab = 0x0F09;
inline constexpr std::uint16_t shift_tab = 0x0F00;
inline constexpr std::uint16_t backspace = 0x0E08;
inline constexpr std::uint16_t space = 0x3920;

inline constexpr std::uint16_t f1 = 0x3B00;
inline constexpr std::uint16_t f2 = 0x3C00;
inline constexpr std::uint16_t f3 = 0x3D00;
inline constexpr std::uint16_t f4 = 0x3E00;
inline constexpr std::uint16_t f5 = 0x3F00;
inline constexpr std::uint16_t f6 = 0x4000;
inline constexpr std::uint16_t f7 = 0x4100;
inline constexpr std::uint16_t f8 = 0x4200;
inline constexpr std::uint16_t f9 = 0x4300;
inline constexpr std::uint16_t f10 = 0x4400;
inline constexpr std::uint16_t f11 = 0x8500;
inline constexpr std::uint16_t f12 = 0x8600;

inline constexpr std::uint16_t home = 0x4700;
inline constexpr std::uint16_t up = 0x4800;
inline constexpr std::uint16_t pgup = 0x4900;
inline constexpr std::uint16_t left = 0x4B00;
inline constexpr std::uint16_t right = 0x4D00;
inline constexpr std::uint16_t end = 0x4F00;
inline constexpr std::uint16_t down = 0x5000;
inline constexpr std::uint16_t pgdn = 0x5100;
inline constexpr std::uint16_t insert = 0x5200;
inline constexpr std::uint16_t del = 0x5300;

inline constexpr std::uint16_t ctrl_left = 0x7300;
inline constexpr std::uint16_t ctrl_right = 0x7400;
inline constexpr std::uint16_t ctrl_end = 0x7500;
inline constexpr std::uint16_t ctrl_pgdn = 0x7600;
inline constexpr std::uint16_t ctrl_home = 0x7700;
inline constexpr std::uint16_t ctrl_pgup = 0x8400;

inline constexpr std::uint16_t alt_x = 0x2D00;

// Scan code of the key that carries an ASCII character on a US keyboard,
// 0 when none does.
std::uint8_t scan_code_of(char c);

// The key code for typing an ASCII character (letters in either case, digits,
// punctuation, space, CR as Enter, TAB, BS, ESC, control characters as
// Ctrl-letters).
std::uint16_t of_char(char c);

// Alt with a letter or digit: scan code and ASCII 0.
std::uint16_t alt(char c);

// Ctrl with a letter: the letter's scan code and ASCII 1 to 26.
std::uint16_t ctrl(char letter);

// Shift, Ctrl and Alt with F1 to F10 (n = 1 ... 10).
std::uint16_t shift_f(int n);
std::uint16_t ctrl_f(int n);
std::uint16_t alt_f(int n);

// Each character of a text as the key that types it.
std::vector<std::uint16_t> of_text(std::string_view text);

}  // namespace screen::key
