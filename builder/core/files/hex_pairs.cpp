#include "builder/core/files/hex_pairs.h"

namespace builder::core::hex_tables {

namespace {

constexpr int digit_of(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Made by the compiler, so that a run that never reads Intel Hex never
// pays for them.
constexpr std::array<std::uint16_t, 65536> pair_values = [] {
    std::array<std::uint16_t, 65536> table{};
    for (int i = 0; i < 65536; ++i) {
        const int high = digit_of(i & 0xFF);
        const int low = digit_of(i >> 8);
        table[static_cast<std::size_t>(i)] =
            high < 0 || low < 0 ? bad_pair : static_cast<std::uint16_t>(high << 4 | low);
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
