/*
 * Checks the text dump of a configuration image: sixteen lines of four bytes, highest byte first,
 * each ending in its offset. One test compares the whole default image, the other changes three
 * fields of a copy and looks at their lines.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "builder/core/image/image_dump_format.h"

using namespace builder::core;

TEST(ImageDumpFormat, DefaultImage) {
    // The expected text has both IDs written into it, so other build settings would fail it
    // without a fault in the formatting.
    if (settings::maker_vendor_id != 0x4B4C || settings::default_device_id != 0x7200) {
        GTEST_SKIP() << "built with other IDs than the maker's own";
    }
    const std::array<std::string, 16> expected = {
        "72 00 4b 4c - 00h", "00 00 e0 00 - 04h", "ff 00 00 00 - 08h", "00 00 00 00 - 0Ch",
        "4b 4c ff c1 - 10h", "00 00 00 00 - 14h", "00 00 00 00 - 18h", "00 00 00 00 - 1Ch",
        "00 00 00 00 - 20h", "00 00 00 00 - 24h", "00 00 00 00 - 28h", "00 00 00 00 - 2Ch",
        "00 00 00 00 - 30h", "00 00 00 00 - 34h", "00 00 00 00 - 38h", "00 00 01 ff - 3Ch",
    };
    EXPECT_EQ(image_dump_lines(default_image), expected);
}

TEST(ImageDumpFormat, MostSignificantByteFirstLowerCaseDigits) {
    ConfigImage image = default_image;
    image.base_address[1] = 0xABCDEF12;
    image.expansion_rom = 0xFFFFF801;
    image.unused_24[8] = 0xFE;  // image offset 2Ch, the low byte of its double word
    // A line's index is its offset divided by four: 14h gives 5, 2Ch gives 11, 30h gives 12.
    const auto lines = image_dump_lines(image);
    EXPECT_EQ(lines[5], "ab cd ef 12 - 14h");
    EXPECT_EQ(lines[11], "00 00 00 fe - 2Ch");
    EXPECT_EQ(lines[12], "ff ff f8 01 - 30h");
}
