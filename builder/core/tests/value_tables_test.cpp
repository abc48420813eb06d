/*
 * Checks the tables that turn fields of a PCI configuration image into names and list positions:
 * region sizes, bus widths, expansion ROM sizes, classes and interrupt pins. Table entries are
 * computed again from a rule, such as a size that doubles with the index, or compared with values
 * written out here. The lookups then run on table values, on values with unrelated bits set and on
 * values in no table. On a miss the size, ROM and class index functions answer 0 while the find
 * functions answer nullopt, so only the latter tell a miss from a match on the first entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builder/core/image/value_tables.h"

using namespace builder::core;

namespace {

// A size in the largest unit that gives a whole number, padded to 10.
std::string size_name(std::uint64_t bytes) {
    const char* units[] = {"bytes", "Kbytes", "Mbytes", "Gbytes"};
    int unit = 0;
    // Stopping at Gbytes keeps the unit inside the array. 2097152 divides twice and gives 2
    // Mbytes, while 1536 does not divide evenly and stays in bytes.
    while (bytes % 1024 == 0 && unit < 3) {
        bytes /= 1024;
        ++unit;
    }
    std::string name = std::to_string(bytes) + " " + units[unit];
    // This would also cut a longer name, but for the powers of two used here the longest, such as
    // 512 Mbytes, has exactly ten characters.
    name.resize(10, ' ');
    return name;
}

// The only null must be in the last place, so that code walking a list up to the first null sees
// all its names. The length comes from the array's type, which keeps the check in step when a
// table grows.
template <std::size_t size>
void expect_null_terminated(const std::array<const char*, size>& names, const char* what) {
    for (std::size_t i = 0; i + 1 < size; ++i) {
        EXPECT_NE(names[i], nullptr) << what << " " << i;
    }
    EXPECT_EQ(names[size - 1], nullptr) << what;
}

}  // namespace

TEST(ValueTables, NameListsEndWithNull) {
    expect_null_terminated(mem_size_names, "memory sizes");
    expect_null_terminated(io_size_names, "I/O sizes");
    expect_null_terminated(mem_location_names, "locations");
    expect_null_terminated(width_names, "widths");
    expect_null_terminated(rom_size_names, "ROM sizes");
    expect_null_terminated(int_pin_names, "pins");
    expect_null_terminated(class_names, "classes");
}

TEST(SizeTables, NamesAndMasksFollowTheSize) {
    // A mask has ones from the bit of the size up to bit 29; the 4- and
    // 8-byte I/O masks also keep the I/O bit.
    struct Table {
        const char* what;
        const char* const* names;
        const std::uint32_t* masks;
        int count;
        // Size of entry 0; entry i is this shifted left by i. In 64 bits the mask arithmetic below
        // needs no special case for 1 GB.
        std::uint64_t first_size;
        // Low bits of a mask that are not part of the size: four for memory, two for I/O. The
        // value 0x3 also serves below to recognise the I/O table.
        std::uint32_t type_bits;
    } tables[] = {
        {"memory", mem_size_names.data(), mem_size_masks.data(), mem_size_count, 16, 0xF},
        {"I/O", io_size_names.data(), io_size_masks.data(), io_size_count, 4, 0x3},
    };
    for (const Table& t : tables) {
        for (int i = 0; i < t.count; ++i) {
            const std::uint64_t size = t.first_size << i;
            EXPECT_EQ(t.names[i], size_name(size)) << t.what << " " << i;
            const std::uint32_t io_bit = (t.type_bits == 0x3 && size <= 8) ? 1 : 0;
            // Memory entry 1 is 32 bytes: clearing the bits below 32 in 0x3FFFFFFF leaves
            // 0x3FFFFFE0. At 1 GB no bit up to 29 is left, so the mask is 0, and region_size has
            // to read that 0 back as 1 GB.
            const auto ones = static_cast<std::uint32_t>(0x3FFFFFFFu & ~(size - 1) & ~std::uint64_t{t.type_bits});
            EXPECT_EQ(t.masks[i], ones | io_bit) << t.what << " " << i;
            EXPECT_EQ(region_size(t.masks[i]), size) << t.what << " " << i;
        }
    }
    EXPECT_EQ(mem_size_masks[1], 0x3FFFFFE0u);
    EXPECT_EQ(mem_size_masks[25], 0x20000000u);
    EXPECT_EQ(mem_size_masks[26], 0u);
    EXPECT_EQ(io_size_masks[0], 0x3FFFFFFDu);
    EXPECT_EQ(io_size_masks[1], 0x3FFFFFF9u);
    EXPECT_EQ(io_size_masks[2], 0x3FFFFFF0u);
}

// None of these flags touches bits 29-4, the only ones that carry a memory size. The lookup must
// therefore ignore both the low four bits and the top two.
TEST(MemorySizes, EveryMaskReadsBackWhateverTheFlagBits) {
    for (int i = 0; i < mem_size_count; ++i) {
        for (std::uint32_t flags : {0x0u, 0x2u, 0x8u, 0xAu, 0x40000000u, 0xC000000Au}) {
            EXPECT_EQ(mem_size_index(mem_size_masks[i] | flags), i) << i << " " << std::hex << flags;
        }
    }
}

TEST(IoSizes, EveryMaskReadsBackWhateverTheWidth) {
    for (int i = 0; i < io_size_count; ++i) {
        // The top two bits hold the bus width. Setting bit 0 as well changes nothing for the 4-
        // and 8-byte masks, which already have it, but checks that the larger ones match with it
        // too.
        for (std::uint32_t width : {0x0u, 0x40000000u, 0x80000000u, 0xC0000000u}) {
            EXPECT_EQ(io_size_index(io_size_masks[i] | 1u | width), i) << i << " " << std::hex << width;
        }
    }
}

TEST(SizeLookups, EdgeCases) {
    struct Case {
        bool io;
        std::uint32_t value;
        int index;
    } cases[] = {
        {false, 0x00000000, 26},  // bits 29-4 all zero: 1 GB
        {false, 0xC0000008, 26},
        {false, 0x3FFFFFF8, 0},   // bit 3 is the prefetch flag, not size
        {false, 0x3FFFFFC2, 2},
        {false, 0x3FFF0F00, 0},   // no size: the table's first entry
        {false, 0x00000100, 0},
        {true, 0xC0000000 | 0x3FFFFFF9, 1},  // 8 bytes, not 4
        {true, 0x3FFFFFFD, 0},
        {true, 0x3FFFFFFC, 0},   // the two low bits are not compared
        {true, 0x3FFFFFF1, 2},
        {true, 0xFFFFFFC1, 4},   // base address 0 as read: 64 bytes
        {true, 0x00000001, 28},
        {true, 0x3FFFFF01, 6},   // 256 bytes
        {true, 0x3FFF0F01, 0},
    };
    for (const Case& c : cases) {
        // A size needs unbroken ones up to bit 29. 0x3FFF0F00 has a gap and 0x00000100 has no ones
        // above bit 8, so both fall back to index 0.
        EXPECT_EQ(c.io ? io_size_index(c.value) : mem_size_index(c.value), c.index)
            << (c.io ? "I/O " : "memory ") << std::hex << c.value;
    }
    EXPECT_STREQ(io_size_names[io_size_index(0xFFFFFFF9)], "8 bytes   ");
    // What the lookups fall back from tells a size in no table apart.
    EXPECT_EQ(find_mem_size(0x3FFF0F00), std::nullopt);
    // This 0 is a true match on 16 bytes; mem_size_index gives the same 0 for 0x3FFF0F00, which
    // matches nothing.
    EXPECT_EQ(find_mem_size(0x3FFFFFF8), 0);
    EXPECT_EQ(find_io_size(0x3FFF0F01), std::nullopt);
    EXPECT_EQ(find_io_size(0xFFFFFFC1), 4);
}

TEST(Widths, IndexAndCodeAreMirrored) {
    const char* names[] = {"32-bits", "16-bits", "8-bits ", "Disable"};
    for (int i = 0; i < width_count; ++i) {
        EXPECT_STREQ(width_names[i], names[i]);
        EXPECT_EQ(width_codes[i], std::uint32_t(3 - i));
        EXPECT_EQ(width_code(i), width_codes[i]);
        // The code sits in bits 31-30 and runs against the index. For i = 1 the code is 2, the
        // value becomes 0xBFFFFFF1 and the lookup must return 1, whatever the size bits below say.
        EXPECT_EQ(width_index((width_codes[i] << 30) | 0x3FFFFFF1), i);
    }
    EXPECT_EQ(width_index(0), 3);
}

TEST(ExpansionRom, LookupFirstMatchOrNone) {
    for (int i = 0; i < rom_size_count; ++i) {
        EXPECT_EQ(rom_index(rom_sizes[i]), i);
    }
    for (std::uint32_t other : {0xFFFFF800u, 0xFFFFFFFFu, 0x00000001u, 0xFFFE0001u}) {
        EXPECT_EQ(rom_index(other), 0) << std::hex << other;
    }
    // The size mask and the dword count in each name tell the same size.
    for (int i = 1; i < rom_size_count; ++i) {
        // Negating the size bits gives the size: 0xFFFFF000 would become 4096 bytes, so its name
        // must begin with 4K and contain (1K DWORDS). Below 1024 dwords the count is written
        // without a K. Entry 0 is skipped because it stands for no ROM.
        const std::uint32_t bytes = ~(rom_sizes[i] & 0xFFFFF800u) + 1;
        const std::string name = rom_size_names[i];
        EXPECT_EQ(name.substr(0, name.find('K')), std::to_string(bytes / 1024)) << name;
        const std::uint32_t dwords = bytes / 4;
        const std::string count = dwords >= 1024 ? std::to_string(dwords / 1024) + "K" : std::to_string(dwords);
        EXPECT_NE(name.find("(" + count + " DWORDS)"), std::string::npos) << name;
    }
    EXPECT_STREQ(rom_size_names[0], "None - Disabled");
}

TEST(BaseClasses, LookupFirstMatchOrNone) {
    for (int i = 0; i < class_count; ++i) {
        EXPECT_EQ(class_index(class_codes[i]), i);
    }
    EXPECT_EQ(class_codes[7], 0xFF);
    // Held as int so that a failure prints a number and not a character.
    for (int other : {0x07, 0x80, 0xFE}) {
        EXPECT_EQ(class_index(static_cast<std::uint8_t>(other)), 0) << other;
    }
    EXPECT_STREQ(class_names[0], "Early, pre-2.0 PCI Spec Device");
    EXPECT_STREQ(class_names[7], "Device does not fit defined class codes");
}

TEST(SubClasses, NamesPaddedAndCountedPerClass) {
    const int counts[class_count] = {2, 5, 4, 3, 3, 3, 7, 1};
    for (int c = 0; c < class_count; ++c) {
        // Must stop the test on a mismatch, since the count bounds the reads of names and codes
        // that follow.
        ASSERT_EQ(subclass_count(c), counts[c]) << c;
        const std::size_t width = (class_codes[c] == 0x00 || class_codes[c] == 0xFF) ? 30 : 29;
        for (int s = 0; s < counts[c]; ++s) {
            EXPECT_EQ(std::strlen(subclass_names[c][s]), width) << c << " " << s;
        }
        EXPECT_EQ(subclass_names[c][counts[c]], nullptr) << c;
        // Unused places hold 00h, which is also a real subclass code, so a lookup has to stop at
        // the count and not search the whole row.
        for (int s = counts[c]; s < subclass_places; ++s) {
            EXPECT_EQ(subclass_codes[c][s], 0x00) << c << " " << s;
        }
    }
    EXPECT_STREQ(subclass_names[1][4], "Other Mass Storage Controller");
    EXPECT_STREQ(subclass_names[7][0], "Not Applicable                ");
}

TEST(SubClasses, LookupWithinItsBaseClass) {
    struct Case {
        std::uint8_t base_class;
        std::uint8_t code;
        int index;
    } cases[] = {
        {0x01, 0x80, 4}, {0x00, 0x80, 0}, {0x00, 0x01, 1}, {0x06, 0x05, 5}, {0x06, 0x80, 6},
        {0x02, 0x03, 0}, {0x03, 0x02, 0}, {0xFF, 0x01, 0}, {0x01, 0x00, 0}, {0x05, 0x80, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subclass_index(class_index(c.base_class), c.code), c.index)
            << std::hex << int(c.base_class) << " " << int(c.code);
    }
    // Only a class's own codes are found: the 00h after its last is none.
    EXPECT_EQ(find_subclass(class_index(0x00), 0x80), std::nullopt);
    EXPECT_EQ(find_subclass(class_index(0x01), 0x80), 4);
    EXPECT_EQ(find_class(0x07), std::nullopt);
    EXPECT_EQ(find_rom_size(0xFFFFF800), std::nullopt);
    // A class index just outside either end is accepted input: the lookup answers 0, and the count
    // past the end is 0.
    EXPECT_EQ(subclass_index(-1, 0x01), 0);
    EXPECT_EQ(subclass_index(class_count, 0x01), 0);
    EXPECT_EQ(subclass_count(class_count), 0);
}

TEST(InterruptPins, Names) {
    const char* names[] = {"None", "INTA#", "INTB#", "INTC#", "INTD#"};
    // The order is that of the PCI interrupt pin values: 0 for none, then 1 to 4 for INTA# to
    // INTD#.
    for (int i = 0; i < int_pin_count; ++i) {
        EXPECT_STREQ(int_pin_names[i], names[i]);
    }
    EXPECT_STREQ(mem_location_names[0], "Locate Anywhere in Memory");
    EXPECT_STREQ(mem_location_names[1], "Locate Below 1MB");
}
