// Hexadecimal text: the width is a least width, never a cut, and the case
// is the caller's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "posix/hex_text.h"

namespace {

TEST(HexText, PadsToTheWidthAndNeverCutsAValue) {
    const struct {
        std::uint64_t value;
        int digits;
        posix::HexCase letters;
        const char* text;
    } cases[] = {
        {0, 1, posix::HexCase::upper, "0"},
        {0, 4, posix::HexCase::upper, "0000"},
        {0xA, 2, posix::HexCase::upper, "0A"},
        {0xBEEF, 2, posix::HexCase::upper, "BEEF"},  // wider than asked
        {0xFFFFFFFF, 8, posix::HexCase::upper, "FFFFFFFF"},
        {0xFFFFFFFFFFFFFFFF, 1, posix::HexCase::upper, "FFFFFFFFFFFFFFFF"},
        {0x1000, 16, posix::HexCase::upper, "0000000000001000"},
        {0xABCDEF, 8, posix::HexCase::lower, "00abcdef"},
        {0x5A, 0, posix::HexCase::upper, "5A"},
    };
    for (const auto& c : cases) EXPECT_EQ(posix::hex_text(c.value, c.digits, c.letters), c.text) << c.text;
}

}  // namespace
