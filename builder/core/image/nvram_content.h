#pragma once
// The whole nvRAM content the builder works on. The configuration image is
// kept apart from it and meets it at offset 40h: it goes in before anything is
// written out and comes back out after a successful read.
#include <cstdint>
#include <span>
#include <vector>

#include "builder/core/image/config_image.h"
#include "machine/machine.h"
#include "posix/result.h"

namespace builder::core {

// Start-up marks the first 128 bytes as image data: the header before the
// configuration image and the image itself.
inline constexpr std::uint32_t initial_valid_length = config_image_nvram_end;

// What promkit keeps back of the machine's free memory for itself; the
// content block takes the rest.
inline constexpr std::uint32_t memory_reserve = 10240;

// The content block on a machine with the default free-memory figure: room
// for every address an Intel Hex file reaches with segment records. t720x
// reads every file into a block of this size, so that it takes whatever
// promkit on the default PC takes.
inline constexpr std::uint32_t default_content_capacity = machine::default_free_memory - memory_reserve;

struct NvramContent {
    // Byte k is nvRAM address k; the size is fixed at start-up.
    std::vector<std::uint8_t> bytes;
    // How many bytes from offset 0 hold image data.
    std::uint32_t valid_length = initial_valid_length;

    std::uint32_t capacity() const { return static_cast<std::uint32_t>(bytes.size()); }
};

// Both fail, changing nothing, when the block is too small to hold the image
// at its place.
posix::Result<> copy_image_into(NvramContent& content, const ConfigImage& image);
posix::Result<> copy_image_into(std::span<std::uint8_t> block, const ConfigImage& image);
posix::Result<ConfigImage> copy_image_out_of(const NvramContent& content);

}  // namespace builder::core
