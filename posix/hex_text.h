#pragma once
// Numbers written in hexadecimal for messages, listings, descriptions and
// form fields. Every component formats hex through this one function, so a
// width or a letter case is decided where the text is made, not by which
// local copy of a formatter happened to be nearest.
#include <cstdint>
#include <string>

namespace posix {

enum class HexCase { upper, lower };

// `value` in hexadecimal digits only (no "0x", no "h"): at least `digits`
// of them, zeros in front, more when the value needs them.
inline std::string hex_text(std::uint64_t value, int digits = 1, HexCase letters = HexCase::upper) {
    const char* const alphabet = letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[16];
    int n = 0;
    do {
        text[n++] = alphabet[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string out(digits > n ? static_cast<std::size_t>(digits - n) : 0, '0');
    while (n > 0) out += text[--n];
    return out;
}

}  // namespace posix
