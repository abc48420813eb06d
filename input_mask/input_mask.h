#pragma once
// Input masks of form fields: one mask character per input position.
//   H      a hexadecimal digit
//   9      a decimal digit, "+", "-" or "."
//   Y      one of Y, N, y, n
//   F      a file-name character: anything printable but * ? ; , = + < > | [ ]
//          and the double quote ("/" is allowed: it separates the
//          directories of a path)
//   <...>  one position taking one of the characters listed between the
//          angle brackets, for example "<01>" or "<BHbh>"
//
// The window kit's forms test what is typed against a mask, and promkit's
// engine tests against the same masks the values the command line is given,
// without a screen. So the matching is a library of its own beneath both,
// and both read a mask by the same rules.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace input_mask {

struct MaskPosition {
    enum class Kind { hex_digit, number, yes_no, file_name, listed };
    Kind kind = Kind::hex_digit;
    std::string listed;  // the characters of a bracket list
};

using InputMask = std::vector<MaskPosition>;

// The positions of a mask, or nothing when the mask is empty, holds a
// character that is no mask character, or leaves a bracket list unclosed or
// empty.
std::optional<InputMask> parse_input_mask(std::string_view mask);

// Whether a character belongs at a position. A blank belongs only where the
// position's own rule takes it (a file-name position does); that it may
// always be typed is the form's business.
bool mask_accepts(const MaskPosition& position, char ch);

// The first position of a field's text (one character a position, blanks
// where the text is shorter) that its mask does not take, as a form tests a
// field when the cursor leaves it; nothing when every position takes its
// character, or when the text is all blank, which has no value to test. A
// text longer than the mask (which a form's field cannot hold) fails at the
// position after the mask's last.
std::optional<std::size_t> first_mismatch(const InputMask& mask, std::string_view text);

}  // namespace input_mask
