#include "builder/core/files/hex_pairs.h"

namespace builder::core::hex_tables {

namespace {

constexpr char digit_characters[] = "0123456789ABCDEFabcdef";
constexpr int digit_values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};

}  // namespace

// Made by the compiler, so that a run that never reads Intel Hex never
// pays for them: every entry bad, then the 22 x 22 pairs of digits (in
// that order, which keeps the compiler's count of steps low).
constexpr std::array<std::uint16_t, 65536> pair_values = [] {
    std::array<std::uint16_t, 65536> table{};
    for (std::uint16_t& entry : table) entry = bad_pair;
    for (int first = 0; first < 22; ++first) {
        for (int second = 0; second < 22; ++second) {
            const auto index = static_cast<std::size_t>(static_cast<unsigned char>(digit_characters[first])) |
                               static_cast<std::size_t>(static_cast<unsigned char>(digit_characters[second])) << 8;
            table[index] = static_cast<std::uint16_t>(digit_values[first] << 4 | digit_values[second]);
        }
    }
    return table;
}();

constexpr std::array<char, 512> byte_digits = [] {
    std::array<char, 512> table{};
    constexpr char digits[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
        table[static_cast<std::size_t>(2 * b)] = digits[b >> 4];
        table[static_cast<std::size_t>(2 * b + 1)] = digits[b & 0xF];
    }
    return table;
}();

}  // namespace builder::core::hex_tables
