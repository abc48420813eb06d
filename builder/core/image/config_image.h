#pragma once
// The 64 configuration bytes that the chip loads from nvRAM offsets 40h to
// 7Fh at every PCI reset. The record is laid out exactly like those bytes
// (the first 64 bytes of a PCI configuration header, with the chip's option
// bits in the command register's high byte), so it can be copied to and from
// an nvRAM image whole.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "build_settings.h"
#include "builder/core/image/base_address.h"

namespace builder::core {

inline constexpr std::size_t config_image_size = 64;
// Where the image sits in the nvRAM content.
inline constexpr std::uint32_t config_image_nvram_offset = 0x40;
// The first nvRAM offset after the image.
inline constexpr std::uint32_t config_image_nvram_end = config_image_nvram_offset + config_image_size;

struct ConfigImage {
    std::uint16_t vendor_id = 0;        // 00h; any value but FFFFh
    std::uint16_t device_id = 0;        // 02h
    std::uint8_t command_low = 0;       // 04h, carried unchanged
    std::uint8_t options = 0;           // 05h, bits 7-5: a set bit answers "N"
    std::uint16_t status = 0;           // 06h, carried unchanged
    std::uint8_t revision_id = 0;       // 08h
    std::uint8_t prog_if = 0;           // 09h
    std::uint8_t subclass = 0;          // 0Ah
    std::uint8_t base_class = 0;        // 0Bh
    std::uint8_t cache_line_size = 0;   // 0Ch, carried unchanged
    std::uint8_t latency_timer = 0;     // 0Dh; a multiple of 8
    std::uint8_t header_type = 0;       // 0Eh, bit 7: multi-function
    std::uint8_t bist = 0;              // 0Fh, bit 7: BIST capable
    std::array<std::uint32_t, base_address_count> base_address{};  // 10h-23h; entry 0: operation registers
    std::array<std::uint8_t, 12> unused_24{};     // 24h-2Fh, carried unchanged
    std::uint32_t expansion_rom = 0;              // 30h
    std::array<std::uint8_t, 8> unused_34{};      // 34h-3Bh, carried unchanged
    std::uint8_t interrupt_line = 0;    // 3Ch
    std::uint8_t interrupt_pin = 0;     // 3Dh; 0 none, 1-4 INTA#-INTD#
    std::uint8_t min_grant = 0;         // 3Eh
    std::uint8_t max_latency = 0;       // 3Fh

    bool operator==(const ConfigImage&) const = default;
};

// The multi-byte fields hold the image's little-endian values as they are, so
// the record is its own byte image only on a little-endian host.
static_assert(std::endian::native == std::endian::little);
static_assert(std::is_standard_layout_v<ConfigImage> && std::is_trivially_copyable_v<ConfigImage>);
static_assert(sizeof(ConfigImage) == config_image_size);
static_assert(offsetof(ConfigImage, vendor_id) == 0x00);
static_assert(offsetof(ConfigImage, device_id) == 0x02);
static_assert(offsetof(ConfigImage, command_low) == 0x04);
static_assert(offsetof(ConfigImage, options) == 0x05);
static_assert(offsetof(ConfigImage, status) == 0x06);
static_assert(offsetof(ConfigImage, revision_id) == 0x08);
static_assert(offsetof(ConfigImage, prog_if) == 0x09);
static_assert(offsetof(ConfigImage, subclass) == 0x0A);
static_assert(offsetof(ConfigImage, base_class) == 0x0B);
static_assert(offsetof(ConfigImage, cache_line_size) == 0x0C);
static_assert(offsetof(ConfigImage, latency_timer) == 0x0D);
static_assert(offsetof(ConfigImage, header_type) == 0x0E);
static_assert(offsetof(ConfigImage, bist) == 0x0F);
static_assert(offsetof(ConfigImage, base_address) == 0x10);
static_assert(offsetof(ConfigImage, unused_24) == 0x24);
static_assert(offsetof(ConfigImage, expansion_rom) == 0x30);
static_assert(offsetof(ConfigImage, unused_34) == 0x34);
static_assert(offsetof(ConfigImage, interrupt_line) == 0x3C);
static_assert(offsetof(ConfigImage, interrupt_pin) == 0x3D);
static_assert(offsetof(ConfigImage, min_grant) == 0x3E);
static_assert(offsetof(ConfigImage, max_latency) == 0x3F);

// Option bits of `options`.
inline constexpr std::uint8_t option_bus_master_by_add_on = 0x80;
inline constexpr std::uint8_t option_rdfifo_enables_bpclk = 0x40;
inline constexpr std::uint8_t option_wrfifo_enables_bpclk = 0x20;
// Bit 7 of `header_type` and of `bist`.
inline constexpr std::uint8_t header_multi_function = 0x80;
inline constexpr std::uint8_t bist_capable = 0x80;

// What a chip with a blank nvRAM would be: the start-up image and the one the
// load command falls back to.
inline constexpr ConfigImage default_image = [] {
    ConfigImage image;
    image.vendor_id = settings::maker_vendor_id;
    image.device_id = settings::default_device_id;
    image.options = option_bus_master_by_add_on | option_rdfifo_enables_bpclk | option_wrfifo_enables_bpclk;
    image.base_class = 0xFF;
    image.base_address[0] = stored_base_address0(0xC1);  // operation registers: I/O, 64 bytes
    image.interrupt_line = 0xFF;
    image.interrupt_pin = 1;
    return image;
}();

using ImageBytes = std::array<std::uint8_t, config_image_size>;

constexpr ImageBytes image_bytes(const ConfigImage& image) { return std::bit_cast<ImageBytes>(image); }
constexpr ConfigImage image_from_bytes(const ImageBytes& bytes) { return std::bit_cast<ConfigImage>(bytes); }

}  // namespace builder::core
