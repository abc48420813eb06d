/*
 * Answers questions about input masks by parsing the mask text anew on each call. enter_field uses
 * the refusal first and the width after it, to pad the accepted text.
 */
#include "builder/core/fields/form_field.h"

#include "builder/core/fields/field_checks.h"
#include "input_mask/input_mask.h"

namespace builder::core {

namespace {

std::optional<input_mask::InputMask> parsed(std::string_view mask) { return input_mask::parse_input_mask(mask); }

}  // namespace

// A mask that does not parse has width 0.
std::size_t mask_width(std::string_view mask) {
    const auto positions = parsed(mask);
    return positions ? positions->size() : 0;
}

bool is_hex_mask(std::string_view mask) {
    const auto positions = parsed(mask);
    if (!positions) return false;
    for (const input_mask::MaskPosition& p : *positions) {
        if (p.kind != input_mask::MaskPosition::Kind::hex_digit) return false;
    }
    return true;
}

std::optional<std::string> mask_refusal(std::string_view mask, std::string_view text, std::string_view own) {
    const auto positions = parsed(mask);
    if (!positions) return std::string(own);
    const auto wrong = input_mask::first_mismatch(*positions, text);
    if (!wrong) return std::nullopt;
    if (!is_hex_mask(mask)) return std::string(own);
    const std::string digits = std::to_string(positions->size());
    // Excess length is reported first. After that, a mismatch on a character other than a blank is
    // a wrong digit, and one on a blank or past the text's end means too few digits; the size test
    // keeps the index in range.
    if (text.size() > positions->size()) return "more than " + digits + " hexadecimal digits";
    if (*wrong < text.size() && text[*wrong] != ' ') return std::string(check_message::not_hexadecimal);
    return "fewer than " + digits + " hexadecimal digits";
}

}  // namespace builder::core
