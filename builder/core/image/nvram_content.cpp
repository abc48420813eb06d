#include "builder/core/image/nvram_content.h"

#include <algorithm>
#include <string>

namespace builder::core {

namespace {

constexpr std::size_t image_end = config_image_nvram_offset + config_image_size;

posix::Result<> holds_image(const NvramContent& content) {
    if (content.bytes.size() >= image_end) return posix::success();
    return posix::failure("The content block of " + std::to_string(content.bytes.size()) +
                          " bytes has no room for the image at 40h");
}

}  // namespace

posix::Result<> copy_image_into(NvramContent& content, const ConfigImage& image) {
    if (posix::Result<> room = holds_image(content); !room) return room;
    const ImageBytes bytes = image_bytes(image);
    std::copy(bytes.begin(), bytes.end(), content.bytes.begin() + config_image_nvram_offset);
    return posix::success();
}

posix::Result<ConfigImage> copy_image_out_of(const NvramContent& content) {
    if (posix::Result<> room = holds_image(content); !room) return posix::failure(room.error());
    ImageBytes bytes;
    const auto first = content.bytes.begin() + config_image_nvram_offset;
    std::copy(first, first + config_image_size, bytes.begin());
    return image_from_bytes(bytes);
}

}  // namespace builder::core
