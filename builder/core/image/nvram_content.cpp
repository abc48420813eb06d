/*
 * Moves the configuration image into and out of its fixed place in a content block. Both
 * directions check the block's size first and go through the image's byte form, so a block that is
 * too small is reported before a byte is copied.
 */
#include "builder/core/image/nvram_content.h"

#include <algorithm>
#include <string>

namespace builder::core {

namespace {

posix::Result<> holds_image(std::size_t block_size) {
    // The bound is the image's end, not its start: a block of exactly 128 bytes passes and one of
    // 127 fails.
    if (block_size >= config_image_nvram_end) return posix::success();
    return posix::failure("The content block of " + std::to_string(block_size) +
                          " bytes has no room for the image at 40h");
}

}  // namespace

posix::Result<> copy_image_into(NvramContent& content, const ConfigImage& image) {
    return copy_image_into(std::span<std::uint8_t>(content.bytes), image);
}

posix::Result<> copy_image_into(std::span<std::uint8_t> block, const ConfigImage& image) {
    if (posix::Result<> room = holds_image(block.size()); !room) return room;
    const ImageBytes bytes = image_bytes(image);
    std::copy(bytes.begin(), bytes.end(), block.begin() + config_image_nvram_offset);
    return posix::success();
}

posix::Result<ConfigImage> copy_image_out_of(const NvramContent& content) {
    if (posix::Result<> room = holds_image(content.bytes.size()); !room) return posix::failure(room.error());
    ImageBytes bytes;
    const auto first = content.bytes.begin() + config_image_nvram_offset;
    std::copy(first, first + config_image_size, bytes.begin());
    return image_from_bytes(bytes);
}

}  // namespace builder::core
