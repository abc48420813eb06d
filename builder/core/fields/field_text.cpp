/*
 * Gives form fields their starting text and reads answers back, leaving the parsing of hexadecimal
 * text to scan_hex.
 */
#include "builder/core/fields/field_text.h"

#include "builder/core/fields/field_checks.h"
#include "builder/core/image/value_tables.h"

namespace builder::core {

std::string int_pin_text(int pin_value) {
    if (pin_value < 0 || pin_value >= int_pin_count) return " ";
    return std::to_string(pin_value);
}

// An empty text is neither no here nor yes in is_yes, so one is not the negation of the other.
bool is_no(std::string_view text) { return !text.empty() && (text.front() == 'N' || text.front() == 'n'); }

std::uint32_t hex_field_value(std::string_view text, std::uint32_t previous) {
    return scan_hex(text).value_or(previous);
}

}  // namespace builder::core
