// Input masks: what each position takes, and where a whole text first
// fails its mask.
#include <gtest/gtest.h>

#include <optional>

#include "input_mask/input_mask.h"

namespace input_mask {
namespace {

TEST(InputMask, MalformedMasksAreRefused) {
    for (const char* mask : {"", "HX", "<01", "<>", "H<"}) EXPECT_FALSE(parse_input_mask(mask)) << mask;
    const auto listed = parse_input_mask("H<01>9");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[1].kind, MaskPosition::Kind::listed);
    EXPECT_EQ((*listed)[1].listed, "01");
}

TEST(InputMask, WhereATextFirstFailsItsMask) {
    const struct {
        const char* mask;
        const char* text;
        std::optional<std::size_t> fails_at;
    } cases[] = {
        {"HHHH", "4b4C", std::nullopt},
        {"HHHH", "    ", std::nullopt},  // all blank: no value to test
        {"HHHH", "", std::nullopt},
        {"HHHH", "12", 2},  // a short text is blank where it ends
        {"HHHH", "12  ", 2},
        {"HHHH", " 123", 0},
        {"HHHH", "12G4", 2},
        {"HHHH", "12345", 4},  // longer than the mask
        {"9", "-", std::nullopt},
        {"9", "x", 0},
        {"Y", "y", std::nullopt},
        {"Y", "X", 0},
        {"<0123>", "3", std::nullopt},
        {"<0123>", "4", 0},
        {"FFF", "a b", std::nullopt},  // a file-name position takes a blank
        {"FFF", "a*b", 1},
    };
    for (const auto& c : cases) {
        const auto mask = parse_input_mask(c.mask);
        ASSERT_TRUE(mask) << c.mask;
        EXPECT_EQ(first_mismatch(*mask, c.text), c.fails_at) << c.mask << " \"" << c.text << '"';
    }
}

}  // namespace
}  // namespace input_mask
