#pragma once
// The texts the editing forms start their fields from, and what a
// hexadecimal field's text gives back.
#include <cstdint>
#include <string>
#include <string_view>

#include "posix/hex_text.h"

namespace builder::core {

// `digits` hexadecimal digits of a value, upper case ("%0*X"), or lower
// case as the expansion ROM field first shows its value.
inline std::string hex_digits(std::uint32_t value, int digits, bool lower_case = false) {
    return posix::hex_text(value, digits, lower_case ? posix::HexCase::lower : posix::HexCase::upper);
}
// "%2.2X" of a byte, as the class and sub-class lists type it.
inline std::string two_hex_digits(std::uint32_t value) { return hex_digits(value, 2); }
// "%8.8lX" of a value, as the size and ROM lists type it.
inline std::string eight_hex_digits(std::uint32_t value) { return hex_digits(value, 8); }
// The text of an interrupt pin's field: the pin, or a blank for one above 4.
std::string int_pin_text(int pin_value);
// The text of a yes/no field.
inline std::string yes_no_text(bool yes) { return yes ? "Y" : "N"; }
// Whether a yes/no text answers no.
bool is_no(std::string_view text);

// A hexadecimal field's value: what it holds, or `previous` when it was
// left blank (or holds no hexadecimal value), so that blanking a field
// keeps what the image had.
std::uint32_t hex_field_value(std::string_view text, std::uint32_t previous);

}  // namespace builder::core
