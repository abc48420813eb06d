/*
 * Copies the configuration image into and out of its fixed place in the content block. Both
 * directions test the block's length before they copy, so a block that is too short gives false
 * and leaves the target unchanged.
 */
#include "builder/nvram_content.h"

#include <algorithm>

namespace builder {

namespace {

// A block that ends exactly where the image does is long enough.
bool holds_image(const NvramContent& content) {
    return content.bytes.size() >= config_image_nvram_offset + config_image_size;
}

}  // namespace

bool copy_image_into(NvramContent& content, const ConfigImage& image) {
    if (!holds_image(content)) {
        return false;
    }
    const ImageBytes bytes = image_bytes(image);
    std::copy(bytes.begin(), bytes.end(), content.bytes.begin() + config_image_nvram_offset);
    return true;
}

bool copy_image_out_of(const NvramContent& content, ConfigImage& image) {
    if (!holds_image(content)) {
        return false;
    }
    ImageBytes bytes;
    const auto first = content.bytes.begin() + config_image_nvram_offset;
    std::copy(first, first + config_image_size, bytes.begin());
    image = image_from_bytes(bytes);
    return true;
}

}  // namespace builder
