/*
 * Checks the mapping between the raw nvRAM bytes of a PCI configuration image and its named
 * fields, and then how base address values are read, typed and stored. The default image is
 * compared byte by byte and afterwards read through the lookup tables. A pattern in which each
 * byte equals its own offset shows where the fields lie and that a round trip loses nothing. The
 * last tests set base address 0 apart from the other registers, because it is stored with the
 * maker's vendor ID in its upper half.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "build_settings.h"
#include "builder/core/image/base_address.h"
#include "builder/core/image/config_image.h"
#include "builder/core/image/value_tables.h"

using namespace builder::core;

namespace {

// Words lie in the image low byte first, so 0x1234 goes in as lo 0x34 followed by hi 0x12.
constexpr std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

// Each byte holds its own offset, so a field's value tells which bytes it was read from: a word
// read at offset 2 gives 0x0302.
ImageBytes counting_bytes() {
    ImageBytes bytes;
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

}  // namespace

TEST(DefaultImage, BytesByNvramOffset) {
    constexpr std::uint16_t vendor = settings::maker_vendor_id;
    constexpr std::uint16_t device = settings::default_device_id;
    ImageBytes expected{};
    const std::initializer_list<std::pair<int, std::uint8_t>> set = {
        {0x40, lo(vendor)}, {0x41, hi(vendor)}, {0x42, lo(device)}, {0x43, hi(device)},
        {0x45, 0xE0},       {0x4B, 0xFF},       {0x50, 0xC1},       {0x51, 0xFF},
        {0x52, lo(vendor)}, {0x53, hi(vendor)}, {0x7C, 0xFF},       {0x7D, 0x01},
    };
    for (const auto& [nvram_offset, value] : set) {
        // The image starts at nvRAM offset 0x40, so the table's 0x45 lands at index 5, the options
        // byte. Offsets left out of the table must be zero.
        expected[nvram_offset - 0x40] = value;
    }
    EXPECT_EQ(image_bytes(default_image), expected);
}

TEST(DefaultImage, ReadsAsTheChipWithBlankNvram) {
    EXPECT_EQ(default_image.options, 0xE0);
    EXPECT_EQ(class_names[class_index(default_image.base_class)], std::string("Device does not fit defined class codes"));
    // The stored register is the vendor ID above 0xFFC1. It has to pass through read_base_address
    // before the size and width tables apply to it.
    const std::uint32_t bar0 = read_base_address(0, default_image.base_address[0]);
    EXPECT_EQ(base_address_type(0, bar0), BaseAddressType::io);
    EXPECT_EQ(io_size_names[io_size_index(bar0)], std::string("64 bytes  "));
    EXPECT_EQ(width_names[width_index(bar0)], std::string("32-bits"));
    // Registers 1 and up are zero in the default image, and zero means disabled for them.
    for (int n = 1; n < base_address_count; ++n) {
        EXPECT_EQ(base_address_type(n, read_base_address(n, default_image.base_address[n])), BaseAddressType::disabled);
    }
    EXPECT_EQ(rom_size_names[rom_index(default_image.expansion_rom)], std::string("None - Disabled"));
    EXPECT_EQ(int_pin_names[default_image.interrupt_pin], std::string("INTA#"));
}

TEST(ConfigImage, FieldsSitAtHeaderOffsetsLittleEndian) {
    const ConfigImage image = image_from_bytes(counting_bytes());
    EXPECT_EQ(image.vendor_id, 0x0100);
    EXPECT_EQ(image.device_id, 0x0302);
    EXPECT_EQ(image.options, 0x05);
    EXPECT_EQ(image.revision_id, 0x08);
    EXPECT_EQ(image.prog_if, 0x09);
    EXPECT_EQ(image.subclass, 0x0A);
    EXPECT_EQ(image.base_class, 0x0B);
    EXPECT_EQ(image.latency_timer, 0x0D);
    EXPECT_EQ(image.header_type, 0x0E);
    EXPECT_EQ(image.bist, 0x0F);
    // Register n starts at offset 0x10 + 4n, lowest byte first, so register 4 begins at 0x20 and
    // reads 0x23222120.
    EXPECT_EQ(image.base_address[0], 0x13121110u);
    EXPECT_EQ(image.base_address[4], 0x23222120u);
    EXPECT_EQ(image.expansion_rom, 0x33323130u);
    EXPECT_EQ(image.interrupt_line, 0x3C);
    EXPECT_EQ(image.interrupt_pin, 0x3D);
    EXPECT_EQ(image.min_grant, 0x3E);
    EXPECT_EQ(image.max_latency, 0x3F);
    // Bytes that are not edited travel through unchanged.
    EXPECT_EQ(image_bytes(image), counting_bytes());
}

TEST(BaseAddress, ZeroStoresVendorIdAboveItsLowByte) {
    // Only the low 16 bits of the value handed in survive; the upper half is replaced by the
    // vendor ID.
    const std::uint32_t high = std::uint32_t{settings::maker_vendor_id} << 16;
    EXPECT_EQ(stored_base_address0(0xFFFFFFC0), high | 0xFFC0);  // memory anywhere
    EXPECT_EQ(stored_base_address0(0xFFFFFFC2), high | 0xFFC2);  // memory below 1 MB
    EXPECT_EQ(stored_base_address0(0xFFFFFFC1), high | 0xFFC1);  // I/O
    // Whatever its stored high bits, base address 0 reads as 64 bytes, 32 bits wide.
    const std::uint32_t memory = read_base_address(0, 0x4B4C00C2);
    EXPECT_EQ(base_address_type(0, memory), BaseAddressType::memory);
    EXPECT_EQ(mem_size_index(memory), 2);
    EXPECT_EQ(width_index(memory), 0);
    // The same bits in register 1 come back as they are, so the fixed size and width belong to
    // register 0 alone.
    EXPECT_EQ(read_base_address(1, 0x4B4C00C2), 0x4B4C00C2u);
}

TEST(BaseAddress, Type) {
    struct Case {
        int n;
        std::uint32_t value;
        BaseAddressType type;
    } cases[] = {
        {1, 0, BaseAddressType::disabled},          {4, 0, BaseAddressType::disabled},
        {0, 0, BaseAddressType::memory},            {1, 0xC0000000, BaseAddressType::memory},
        {2, 0x3FFFFFF9, BaseAddressType::io},       {0, 0xFFFFFFC1, BaseAddressType::io},
        {3, 0x00000008, BaseAddressType::memory},
    };
    // Zero disables registers 1 and 4 but still counts as memory for register 0. Otherwise bit 0
    // decides: 0x3FFFFFF9 has it set and is I/O, while 0x00000008 has it clear and is memory.
    for (const Case& c : cases) {
        EXPECT_EQ(base_address_type(c.n, c.value), c.type) << c.n << " " << std::hex << c.value;
    }
}
