/*
 * Checks that a 64 byte configuration image is copied into a larger block at offset 40h and read
 * back from there unchanged. The bytes around it must keep their values, and a block that ends
 * before 80h is refused in both directions with nothing written. The image used for copying holds
 * its own offsets as values, so a shifted copy shows.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "builder/core/image/config_image.h"
#include "builder/core/image/nvram_content.h"

using namespace builder::core;

namespace {

ConfigImage counting_image() {
    ImageBytes bytes;
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return image_from_bytes(bytes);
}

}  // namespace

TEST(NvramContent, ImageMeetsTheBlockAtOffset40h) {
    NvramContent content;
    content.bytes.assign(0x100, 0xAA);
    const ConfigImage image = counting_image();
    ASSERT_TRUE(copy_image_into(content, image).ok());
    for (std::size_t k = 0; k < content.bytes.size(); ++k) {
        const bool inside = k >= 0x40 && k < 0x80;
        // The image's values run from 0 to 3Fh, so none of them can pass for the filler.
        EXPECT_EQ(content.bytes[k], inside ? k - 0x40 : 0xAA) << k;
    }
    const posix::Result<ConfigImage> back = copy_image_out_of(content);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, image);
}

TEST(NvramContent, BlockOfExactly128BytesHoldsTheImage) {
    NvramContent content;
    content.bytes.assign(0x80, 0);
    ASSERT_TRUE(copy_image_into(content, counting_image()).ok());
    EXPECT_EQ(content.bytes[0x7F], 0x3F);
    const posix::Result<ConfigImage> back = copy_image_out_of(content);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, counting_image());
}

TEST(NvramContent, BlockTooSmallForTheImageIsRefusedUntouched) {
    // An empty block, one that ends where the image would begin, and one a single byte short.
    for (const std::size_t size : {std::size_t{0}, std::size_t{0x40}, std::size_t{0x7F}}) {
        SCOPED_TRACE(size);
        NvramContent content;
        content.bytes.assign(size, 0x11);
        const posix::Result<> in = copy_image_into(content, default_image);
        EXPECT_FALSE(in.ok());
        EXPECT_NE(in.error().find(std::to_string(size) + " bytes"), std::string::npos) << in.error();
        EXPECT_EQ(content.bytes, std::vector<std::uint8_t>(size, 0x11));
        const posix::Result<ConfigImage> out = copy_image_out_of(content);
        EXPECT_FALSE(out.ok());
        EXPECT_EQ(out.error(), in.error());
    }
}
