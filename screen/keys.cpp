/*
 * Builds BIOS key codes from characters by looking up the key's scan code in a table of keyboard
 * rows and joining it with the ASCII byte. Function keys and Alt with the top row are computed
 * from fixed bases instead.
 */
#include "screen/keys.h"

#include <cctype>

namespace screen::key {

namespace {

// Scan codes of the US keyboard's main block, one row of keys at a time:
// the characters a key carries unshifted and shifted.
struct KeyRow {
    std::uint8_t first_scan;
    const char* unshifted;
    const char* shifted;
};

// Both strings of a row must be equally long, since the search stops at the end of the unshifted
// one.
constexpr KeyRow key_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

std::uint8_t scan_code_of(char c) {
    if (c == ' ') return 0x39;
    for (const KeyRow& row : key_rows) {
        for (int i = 0; row.unshifted[i] != '\0'; ++i) {
            if (row.unshifted[i] == c || row.shifted[i] == c) {
                // For 'C', index 3 in the row starting at 0x2B gives 0x2E.
                return static_cast<std::uint8_t>(row.first_scan + i);
            }
        }
    }
    return 0;
}

std::uint16_t of_char(char c) {
    const auto uc = static_cast<unsigned char>(c);
    switch (c) {
        // These come before the Ctrl range below, which would turn CR (13) into Ctrl-M, 0x320D,
        // instead of Enter, 0x1C0D.
        case '\r': return enter;
        case '\n': return ctrl_enter;
        case '\t': return tab;
        case '\b': return backspace;
        case 0x1B: return esc;
        default: break;
    }
    if (uc >= 1 && uc <= 26) return ctrl(static_cast<char>('a' + uc - 1));
    return static_cast<std::uint16_t>(scan_code_of(c) << 8 | uc);
}

std::uint16_t alt(char c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The top row has codes of its own under Alt: '1' gives 0x7800 and '9' gives 0x8000.
    if (lower >= '1' && lower <= '9') return static_cast<std::uint16_t>((0x78 + lower - '1') << 8);
    if (lower == '0') return 0x8100;
    if (lower == '-') return 0x8200;
    if (lower == '=') return 0x8300;
    return static_cast<std::uint16_t>(scan_code_of(lower) << 8);
}

std::uint16_t ctrl(char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return static_cast<std::uint16_t>(scan_code_of(lower) << 8 | (lower - 'a' + 1));
}

// The three blocks adjoin, so n must stay within 1 to 10: shift_f(11) would equal ctrl_f(1),
// 0x5E00.
std::uint16_t shift_f(int n) { return static_cast<std::uint16_t>((0x54 + n - 1) << 8); }
std::uint16_t ctrl_f(int n) { return static_cast<std::uint16_t>((0x5E + n - 1) << 8); }
std::uint16_t alt_f(int n) { return static_cast<std::uint16_t>((0x68 + n - 1) << 8); }

std::vector<std::uint16_t> of_text(std::string_view text) {
    std::vector<std::uint16_t> keys;
    keys.reserve(text.size());
    for (char c : text) keys.push_back(of_char(c));
    return keys;
}

}  // namespace screen::key
