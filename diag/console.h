#pragma once
// The console operations every pcidiag screen is drawn and read with. Output
// goes through the DOS console (with its ANSI driver) onto the text screen;
// the display is brought up to date before each wait for a key.
//
// Screen texts position their pieces with ESC[row;colH (1-based). The BIOS
// cursor calls get_cursor and set_cursor count rows and columns from 0.
#include <cstdint>
#include <string_view>

namespace diag {

// Writes a screen text up to its "$" terminator (or its end).
void put_text(std::string_view text);
void put_char(char ch);
void clear_screen();

// One key as DOS gives it, without echo: its ASCII byte, or 00h for a key
// without one, whose scan code the next call returns without waiting.
std::uint8_t wait_key();
// One whole key as a character: its ASCII byte, or 00h for a key without one
// (whose scan code is dropped, so PgDn cannot pass for "Q" nor F7 for "A").
// Menus, questions, hex entries and "Press any key..." read keys this way.
std::uint8_t wait_char();
// One key as the BIOS gives it: scan code high, ASCII low.
std::uint16_t read_scan_key();

struct CursorPosition {
    int row = 0;  // 0 to 24
    int col = 0;  // 0 to 79
    bool operator==(const CursorPosition&) const = default;
};
CursorPosition get_cursor();
void set_cursor(int row, int col);
void set_cursor(CursorPosition position);
// Moves the cursor to `column` of its row, counted from 1 as in the screen
// layouts (set_column(41) puts it under the 41st character).
void set_column(int column);

// Upper-case hexadecimal, fixed width, leading zeros kept.
void print_hex2(std::uint8_t value);
void print_hex4(std::uint16_t value);
void print_hex6(std::uint32_t value);  // bits 31..8; the low byte is not shown
void print_hex8(std::uint32_t value);

struct HexEntry {
    std::uint32_t value = 0;
    int digits = 0;
};
// Reads up to `max_digits` hexadecimal digits, echoed in lower case, then
// waits for Enter. Other keys are ignored; typed digits cannot be taken back.
HexEntry read_hex_entry(int max_digits);

// Ends pcidiag; its exit status is always 1.
[[noreturn]] void exit_program();

}  // namespace diag
