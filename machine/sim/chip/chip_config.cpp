#include "machine/sim/chip/chip_config.h"

#include "build_settings.h"

namespace machine::sim {

namespace {

std::uint32_t dword_at(const ConfigImageBytes& image, std::size_t offset) {
    return std::uint32_t{image[offset]} | std::uint32_t{image[offset + 1]} << 8 |
           std::uint32_t{image[offset + 2]} << 16 | std::uint32_t{image[offset + 3]} << 24;
}

// The size that a mask of ones from the region's size bit up to bit 29
// gives: its lowest set bit at or above `lowest`; no bit set means 1 GB.
std::uint64_t size_from_mask(std::uint32_t value, unsigned lowest) {
    for (unsigned bit = lowest; bit <= 29; ++bit) {
        if (value & (1u << bit)) return std::uint64_t{1} << bit;
    }
    return std::uint64_t{1} << 30;
}

}  // namespace

ConfigImageBytes chip_default_image() {
    ConfigImageBytes image{};
    image[0x00] = static_cast<std::uint8_t>(settings::maker_vendor_id);
    image[0x01] = static_cast<std::uint8_t>(settings::maker_vendor_id >> 8);
    image[0x02] = static_cast<std::uint8_t>(settings::default_device_id);
    image[0x03] = static_cast<std::uint8_t>(settings::default_device_id >> 8);
    image[0x05] = 0xE0;
    image[0x0B] = 0xFF;
    image[0x10] = 0xC1;
    image[0x11] = 0xFF;
    image[0x12] = static_cast<std::uint8_t>(settings::maker_vendor_id);
    image[0x13] = static_cast<std::uint8_t>(settings::maker_vendor_id >> 8);
    image[0x3C] = 0xFF;
    image[0x3D] = 0x01;
    return image;
}

Bar bar_from_image(std::uint32_t value) {
    Bar bar;
    if (value == 0) return bar;
    if (value & 1u) {
        bar.type = BarType::io;
        bar.size = size_from_mask(value, 2);
    } else {
        bar.type = BarType::memory32;
        bar.size = size_from_mask(value, 4);
        bar.below_1mb = (value & 0x2u) != 0;
        bar.prefetchable = (value & 0x8u) != 0;
    }
    return bar;
}

Bar rom_from_image(std::uint32_t value) {
    Bar rom;
    if ((value & 1u) == 0) return rom;
    for (unsigned bit = 11; bit <= 31; ++bit) {
        if (value & (1u << bit)) {
            rom.type = BarType::memory32;
            rom.size = std::uint64_t{1} << bit;
            return rom;
        }
    }
    return rom;
}

ConfigSpace chip_config_from_image(const ConfigImageBytes& image, Badr0Kind badr0) {
    ConfigSpace c;
    // Everything the image gives is read-only unless named writable below.
    for (std::size_t i = 0; i < image.size(); ++i) c.bytes[i] = image[i];
    c.set_word(reg::command, 0, chip_command_writable);
    c.set_byte(reg::interrupt_line, image[reg::interrupt_line], 0xFF);

    // BADR0 is the operation register block: always 64 bytes, never
    // prefetchable, I/O or memory as bits 0 and 1 of its image value say.
    Bar& op = c.bars[0];
    op.size = 64;
    const std::uint8_t kind = image[reg::bar0];
    switch (badr0) {
    case Badr0Kind::nvram:
        op.type = (kind & 1u) ? BarType::io : BarType::memory32;
        op.below_1mb = !(kind & 1u) && (kind & 2u);
        break;
    case Badr0Kind::io: op.type = BarType::io; break;
    case Badr0Kind::memory_below_1mb:
        op.type = BarType::memory32;
        op.below_1mb = true;
        break;
    case Badr0Kind::memory: op.type = BarType::memory32; break;
    }
    for (unsigned i = 1; i <= 4; ++i) c.bars[i] = bar_from_image(dword_at(image, reg::bar0 + 4 * i));
    c.bars[5] = Bar{};
    c.rom = rom_from_image(dword_at(image, reg::expansion_rom));
    return c;
}

}  // namespace machine::sim
