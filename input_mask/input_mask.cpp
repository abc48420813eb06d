#include "input_mask/input_mask.h"

#include <cctype>

namespace input_mask {

namespace {

// Deliberately one character short of the DOS version's list, which also
// refused "/": there it began a switch and "\" divided a path. Here "/"
// divides a path, and without it no file outside the current folder could
// be named.
constexpr std::string_view not_in_file_names = "*?;,=+<>|[]\"";

bool printable(char ch) { return ch >= 0x20 && ch < 0x7F; }

}  // namespace

std::optional<InputMask> parse_input_mask(std::string_view mask) {
    InputMask positions;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        MaskPosition position;
        switch (mask[i]) {
            case 'H':
                position.kind = MaskPosition::Kind::hex_digit;
                break;
            case '9':
                position.kind = MaskPosition::Kind::number;
                break;
            case 'Y':
                position.kind = MaskPosition::Kind::yes_no;
                break;
            case 'F':
                position.kind = MaskPosition::Kind::file_name;
                break;
            case '<': {
                const std::size_t close = mask.find('>', i + 1);
                if (close == std::string_view::npos || close == i + 1) return std::nullopt;
                position.kind = MaskPosition::Kind::listed;
                position.listed = std::string(mask.substr(i + 1, close - i - 1));
                i = close;
                break;
            }
            default:
                return std::nullopt;
        }
        positions.push_back(std::move(position));
    }
    if (positions.empty()) return std::nullopt;
    return positions;
}

bool mask_accepts(const MaskPosition& position, char ch) {
    switch (position.kind) {
        case MaskPosition::Kind::hex_digit:
            return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
        case MaskPosition::Kind::number:
            return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.';
        case MaskPosition::Kind::yes_no:
            return ch == 'Y' || ch == 'N' || ch == 'y' || ch == 'n';
        case MaskPosition::Kind::file_name:
            // The screen's own characters above 7Fh (accented letters and
            // the like) are file-name characters too.
            if (static_cast<unsigned char>(ch) >= 0x80) return true;
            return printable(ch) && not_in_file_names.find(ch) == std::string_view::npos;
        case MaskPosition::Kind::listed:
            return ch != 0 && position.listed.find(ch) != std::string::npos;
    }
    return false;
}

std::optional<std::size_t> first_mismatch(const InputMask& mask, std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
    if (text.size() > mask.size()) return mask.size();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (!mask_accepts(mask[i], i < text.size() ? text[i] : ' ')) return i;
    }
    return std::nullopt;
}

}  // namespace input_mask
