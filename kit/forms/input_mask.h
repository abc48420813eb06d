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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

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

}  // namespace kit
