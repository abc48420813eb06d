/*
 * Decides whether a typed text is acceptable and what it selects. Hexadecimal fields go through
 * read_hex, then either a table search in choose_from or a predicate in refuse_value_if. Yes/no,
 * location and width look at the first character alone, and the interrupt pin is scanned as a
 * decimal number. Nothing is stored here: the result or the refusal message goes back to the
 * caller.
 */
#include "builder/core/fields/field_checks.h"

#include <algorithm>
#include <cctype>

#include "builder/core/image/value_tables.h"

namespace builder::core {

namespace {

// Eight digits of four bits fill the 32-bit value exactly, so the shifts in read_hex never push a
// digit out.
constexpr int widest_hex = 8;

posix::Failure refusal(std::string_view message) { return posix::failure(std::string(message)); }

// An empty text counts as blank too; a tab does not.
bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast to unsigned char is needed because tolower is undefined for a negative char.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// A hexadecimal text's value, told apart from a blank one and from one that
// is neither.
struct HexText {
    bool blank = false;
    std::optional<std::uint32_t> value;
};

// Three outcomes: blank, a value, or neither flag nor value for a malformed text. The length is
// taken after trimming and counts leading zeros, so nine digits are refused even if the first is
// 0. A blank between digits is refused as a non-digit.
HexText read_hex(std::string_view text) {
    if (is_blank(text)) return {true, std::nullopt};
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    const std::string_view digits = text.substr(first, last - first + 1);
    if (digits.size() > widest_hex) return {};
    std::uint32_t value = 0;
    for (char c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0) return {};
        // Each digit moves the earlier ones up four bits: "1F" goes from 1 to 16 + 15 = 31.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return {false, value};
}

// The index of the table entry equal to the value typed; `current` for a
// blank text.
template <typename Table>
posix::Result<int> choose_from(std::string_view text, const Table& table, int current, std::string_view message) {
    const HexText typed = read_hex(text);
    // `current` is returned without a look at the table, so it is the caller's task to pass a
    // valid index.
    if (typed.blank) return current;
    if (!typed.value) return refusal(message);
    const auto found = std::find(table.begin(), table.end(), *typed.value);
    if (found == table.end()) return refusal(message);
    return static_cast<int>(found - table.begin());
}

// A value typed into a field that takes any value but some.
std::optional<std::string> refuse_value_if(std::string_view text, bool (*refused)(std::uint32_t),
                                           std::string_view message) {
    const HexText typed = read_hex(text);
    // Blank must be tested before the missing value, since a blank text has no value either and
    // would be refused as not hexadecimal.
    if (typed.blank) return std::nullopt;
    if (!typed.value) return std::string(check_message::not_hexadecimal);
    if (refused(*typed.value)) return std::string(message);
    return std::nullopt;
}

// The null character stands for an empty text and matches none of the characters the callers
// accept.
char first_character(std::string_view text) { return text.empty() ? '\0' : text.front(); }

// A decimal number as a scan reads one: blanks, an optional sign, digits;
// whatever follows is not looked at. Nothing when there are no digits.
std::optional<long> scan_decimal(std::string_view text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return std::nullopt;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    constexpr long beyond_any_pin = 100000;
    long value = 0;
    bool any = false;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // The cap keeps a long run of digits from overflowing: the largest step is 100000 * 10 +
        // 9, which fits any long. The capped number is still far above every pin, so it is
        // refused.
        value = std::min(value * 10 + (text[at] - '0'), beyond_any_pin);
        any = true;
    }
    if (!any) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

std::optional<std::uint32_t> scan_hex(std::string_view text) { return read_hex(text).value; }

std::optional<std::string> refusal_of(const posix::Result<int>& choice) {
    if (choice) return std::nullopt;
    return choice.error();
}

std::optional<std::string> check_vendor_id(std::string_view text) {
    return refuse_value_if(
        text, [](std::uint32_t v) { return v == 0xFFFF; }, check_message::vendor_id);
}

// The text is hexadecimal: "20" is 32 and passes, "0C" is 12 and is refused.
std::optional<std::string> check_latency(std::string_view text) {
    return refuse_value_if(
        text, [](std::uint32_t v) { return v % 8 != 0; }, check_message::latency);
}

std::optional<std::string> check_yes_no(std::string_view text) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(first_character(text))));
    if (c == 'Y' || c == 'N') return std::nullopt;
    return std::string(check_message::yes_no);
}

bool is_yes(std::string_view text) { return first_character(text) == 'Y' || first_character(text) == 'y'; }

posix::Result<int> choose_class(std::string_view text, int current) {
    return choose_from(text, class_codes, current, check_message::base_class);
}

posix::Result<int> choose_subclass(std::string_view text, int class_idx, int current) {
    // The class index is checked before it reaches the table, so with an index out of range even a
    // blank text is refused.
    if (class_idx < 0 || class_idx >= class_count) return refusal(check_message::subclass);
    // Places after a class's last code hold 00h; they never match ahead of
    // the class's own 00h, which is always its first place.
    return choose_from(text, subclass_codes[static_cast<std::size_t>(class_idx)], current, check_message::subclass);
}

posix::Result<int> choose_int_pin(std::string_view text, int pin_value) {
    // The range test below covers the kept pin as well as a typed one. "3x" gives 3, "-1" is
    // refused, and a blank text with a pin of 7 is refused.
    const long pin = scan_decimal(text).value_or(pin_value);
    if (pin < 0 || pin >= int_pin_count) return refusal(check_message::int_pin);
    return static_cast<int>(pin);
}

posix::Result<int> choose_rom_size(std::string_view text, int current) {
    return choose_from(text, rom_sizes, current, check_message::rom_size);
}

// There is no current choice to fall back on, so a blank text is refused, unlike in the size
// fields.
posix::Result<int> choose_mem_location(std::string_view text) {
    const char c = first_character(text);
    if (c != '0' && c != '1') return refusal(check_message::mem_location);
    return c - '0';
}

posix::Result<int> choose_mem_size(std::string_view text, int current) {
    return choose_from(text, mem_size_masks, current, check_message::mem_size);
}

posix::Result<int> choose_io_size(std::string_view text, int current) {
    return choose_from(text, io_size_masks, current, check_message::io_size);
}

posix::Result<int> choose_width(std::string_view text) {
    const char c = first_character(text);
    // The digits are consecutive characters, so this range test also guarantees that the
    // subtraction gives 0 to 3.
    if (c < '0' || c > '3') return refusal(check_message::width);
    return c - '0';
}

}  // namespace builder::core
