/*
 * Translates terminal input into 16-bit PC key codes by three routes: plain characters, characters
 * right behind an ESC, and KEY_ codes. A result of 0 makes the display's read loop go on to the
 * next input, except behind an ESC, where the character is put back and Esc is reported.
 */
#include "screen/terminal_keys.h"

#include "screen/curses_wrap.h"

#include <cctype>

#include "screen/cp437.h"
#include "screen/keys.h"
#include "screen/terminal_sequences.h"

namespace screen {

std::uint16_t pc_key_of_char(char32_t ch) {
    switch (ch) {
        case 0: return 0x0300;  // Ctrl-@
        case 8:
        case 127: return key::backspace;
        case 9: return key::tab;
        case 10: return key::ctrl_enter;  // Ctrl-J: the terminal's Ctrl-Enter
        case 13: return key::enter;
        case 27: return key::esc;
        case 28: return 0x2B1C;
        case 29: return 0x1B1D;
        case 30: return 0x071E;
        case 31: return 0x0C1F;
        default: break;
    }
    // The control codes with keys of their own have returned by now, which leaves Ctrl with a
    // letter: 3 gives 'a' + 2, so Ctrl-C.
    if (ch < 32) return key::ctrl(static_cast<char>('a' + ch - 1));
    if (ch < 127) return key::of_char(static_cast<char>(ch));
    const std::uint8_t b = unicode_to_cp437(ch);
    // A typed '?' has already returned above, so here it is taken to mean that the code page lacks
    // the character.
    if (b == '?') return 0;
    return b;
}

std::uint16_t pc_alt_key_of_char(char32_t ch) {
    // Must come before the narrowing cast: 0x141 would otherwise become 0x41 and pass for 'A'.
    if (ch >= 128) return 0;
    const char c = static_cast<char>(ch);
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '=') return key::alt(c);
    switch (c) {
        case '\r': return 0x1C00;
        case '\b':
        case 127: return 0x0E00;
        default: return 0;
    }
}

std::uint16_t pc_key_of_curses_key(int code) {
    if (code >= first_private_key) {
        // The offset is the table index: 0x1002 is entry 2, cursor right.
        const std::size_t i = static_cast<std::size_t>(code - first_private_key);
        return i < extra_sequence_count ? extra_sequences[i].pc_key : 0;
    }
    if (code >= KEY_F(1) && code <= KEY_F(60)) {
        const int n = code - KEY_F(0);
        // F1 gives 0x3B00 and F10 0x4400; F11 does not follow on but starts a new run at 0x8500.
        if (n <= 10) return static_cast<std::uint16_t>((0x3A + n) << 8);
        if (n <= 12) return static_cast<std::uint16_t>((0x85 + n - 11) << 8);
        // Modified keys are numbered on in blocks of twelve: 13-22 are F1 to F10 with Shift, 25-34
        // with Ctrl, 49-58 with Alt. The last two of each block, and 37-48, give 0.
        if (n <= 22) return key::shift_f(n - 12);
        if (n >= 25 && n <= 34) return key::ctrl_f(n - 24);
        if (n >= 49 && n <= 58) return key::alt_f(n - 48);
        return 0;
    }
    switch (code) {
        case KEY_UP:
        case KEY_SR: return key::up;
        case KEY_DOWN:
        case KEY_SF: return key::down;
        case KEY_LEFT:
        case KEY_SLEFT: return key::left;
        case KEY_RIGHT:
        case KEY_SRIGHT: return key::right;
        case KEY_HOME:
        case KEY_SHOME:
        case KEY_A1: return key::home;
        case KEY_END:
        case KEY_SEND:
        case KEY_C1: return key::end;
        case KEY_PPAGE:
        case KEY_SPREVIOUS:
        case KEY_A3: return key::pgup;
        case KEY_NPAGE:
        case KEY_SNEXT:
        case KEY_C3: return key::pgdn;
        case KEY_B2: return 0x4C00;
        case KEY_IC: return key::insert;
        case KEY_DC: return key::del;
        case KEY_BTAB: return key::shift_tab;
        case KEY_BACKSPACE: return key::backspace;
        case KEY_ENTER: return key::enter;
        default: return 0;
    }
}

}  // namespace screen
