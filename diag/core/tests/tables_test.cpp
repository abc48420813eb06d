// The engine's fixed rules: ID file digits, the names of classes and memory
// types, what a sizing read-back says, the mechanism number, and the width
// a typed value is written with.
#include <gtest/gtest.h>

#include <fstream>

#include "diag/core/bar_sizing.h"
#include "diag/core/bios_probe.h"
#include "diag/core/chip_search.h"
#include "diag/core/device_classes.h"
#include "diag/core/operation_access.h"
#include "testing/temp_folder.h"

namespace diag::core::testing {
namespace {

TEST(IdFile, EveryByteGivesADigit) {
    // Copies up to the NUL or the array's end, whichever comes first, and leaves the rest 0. The
    // bytes a short text does not fill give the digit 0, which is why "12AB" has the device ID
    // 0x0000.
    auto bytes = [](const char* text) {
        std::array<std::uint8_t, id_file_length> b{};
        for (std::size_t i = 0; i < b.size() && text[i] != '\0'; ++i) b[i] = static_cast<std::uint8_t>(text[i]);
        return b;
    };
    // The vendor ID comes from the first four characters and the device ID from the four after the
    // separator. The separator itself is not looked at, so a blank and a comma do equally well,
    // and small letters give the same digits as capitals.
    EXPECT_EQ(ids_from_file_bytes(bytes("12AB 34CD")), (ChipIds{0x12AB, 0x34CD}));
    EXPECT_EQ(ids_from_file_bytes(bytes("12ab,34cd")), (ChipIds{0x12AB, 0x34CD}));
    EXPECT_EQ(ids_from_file_bytes(bytes("12AB")), (ChipIds{0x12AB, 0x0000}));
    // Not checked: ":" gives 3, "G" wraps to 0, "z" to 3, "-" gives Dh.
    EXPECT_EQ(ids_from_file_bytes(bytes(":Gz- 0000")), (ChipIds{0x303D, 0x0000}));
    // Bytes outside ASCII are not refused either: FFh gives the digit 8 in all eight places.
    std::array<std::uint8_t, id_file_length> high{};
    high.fill(0xFF);
    EXPECT_EQ(ids_from_file_bytes(high), (ChipIds{0x8888, 0x8888}));
}

TEST(IdFile, ReadTellsAMissingFileFromOneThatCannotBeRead) {
    test_support::TempFolder folder;
    const std::string file = (folder.path() / "idfile.doc").string();
    EXPECT_EQ(read_id_file(file).status, IdFileStatus::missing);

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(file) << "12AB";
    const IdFile short_file = read_id_file(file);
    EXPECT_EQ(short_file.status, IdFileStatus::read);
    EXPECT_EQ(short_file.ids, (ChipIds{0x12AB, 0x0000}));

    // A folder of that name opens but holds no IDs.
    EXPECT_EQ(read_id_file(folder.path().string()).status, IdFileStatus::unreadable);
}

TEST(DeviceTables, DescriptionsOfBaseClassZeroAndUnknownPairs) {
    EXPECT_STREQ(device_description(0x00, 0x00), "All devices other than VGA");
    EXPECT_STREQ(device_description(0x00, 0x01), "VGA-compatible device");
    EXPECT_STREQ(device_description(0x00, 0x80), "VGA-compatible device");
    EXPECT_STREQ(device_description(0x06, 0x80), "Other bridge type");
    // A pair without a description gives an empty string and not a null pointer, since
    // EXPECT_STREQ tells the two apart. show_device passes the result straight to put_text.
    EXPECT_STREQ(device_description(0x06, 0x06), "");
    EXPECT_STREQ(device_description(0x07, 0x00), "");
    EXPECT_STREQ(device_description(0xFF, 0x00), "");
}

TEST(BarSizing, TheReadBackGivesKindTypeAndSize) {
    struct Case {
        std::uint32_t value;
        std::uint32_t sizing;
        bool io;
        // Bits 2 and 1 of a memory register choose the type: 2h is below 1 MB, 4h is 64-bit and 6h
        // is reserved. For I/O space the type stays anywhere_32.
        MemoryType type;
        bool prefetchable;
        // The size equals the lowest address bit that reads back as 1, once the flag bits are left
        // out. 0xFF000008 without its low four bits is 0xFF000000, so the size is 0x1000000;
        // 0x0000FFC1 without its low two bits is 0xFFC0, so it is 0x40 although the high half is
        // 0. With no address bit set the size is 0.
        std::uint32_t size;
        const char* type_text;
    } cases[] = {
        {0x0000E001, 0xFFFFFF01, true, MemoryType::anywhere_32, false, 0x100, "Locate anywhere (32)"},
        // An I/O register decoding only 16 bits reads its high half as 0.
        {0x0000E041, 0x0000FFC1, true, MemoryType::anywhere_32, false, 0x40, "Locate anywhere (32)"},
        {0xF0000008, 0xFF000008, false, MemoryType::anywhere_32, true, 0x1000000, "Locate anywhere (32)"},
        {0x000D0002, 0xFFFF0002, false, MemoryType::below_1mb, false, 0x10000, "Below 1 MB"},
        {0xF1000004, 0xFFF00004, false, MemoryType::anywhere_64, false, 0x100000, "Locate anywhere (64)"},
        {0x00000006, 0x00000006, false, MemoryType::reserved, false, 0, "RESERVED"},
        {0x00000000, 0x00000000, false, MemoryType::anywhere_32, false, 0, "Locate anywhere (32)"},
    };
    for (const Case& c : cases) {
        const BarSizing bar{c.value, c.sizing};
        EXPECT_EQ(bar.io_space(), c.io) << std::hex << c.sizing;
        EXPECT_EQ(bar.memory_type(), c.type) << std::hex << c.sizing;
        EXPECT_EQ(bar.prefetchable(), c.prefetchable) << std::hex << c.sizing;
        EXPECT_EQ(bar.size(), c.size) << std::hex << c.sizing;
        EXPECT_STREQ(memory_type_text(bar.memory_type()), c.type_text);
    }
}

// Only bits 0 and 1 count: 0x30 has neither and gives 0, and 0x12 gives 2 in spite of bit 4.
TEST(BiosProbe, MechanismNumberFromTheMechanismBits) {
    // Both mechanisms offered: the one every host bridge must have.
    const std::pair<unsigned, int> cases[] = {{0x00, 0}, {0x01, 1}, {0x02, 2}, {0x03, 1}, {0x30, 0}, {0x12, 2}};
    for (const auto& [bits, mechanism] : cases) EXPECT_EQ(configuration_mechanism(bits), mechanism) << bits;
}

// The count of digits decides, not the value, so leading zeros widen a write: "12" is a byte but
// "0012" is a word. No digits at all still gives a byte.
TEST(WriteWidth, DigitsTypedChooseIt) {
    const std::pair<int, WriteWidth> cases[] = {{0, WriteWidth::byte},  {2, WriteWidth::byte},
                                                {3, WriteWidth::word},  {4, WriteWidth::word},
                                                {5, WriteWidth::dword}, {8, WriteWidth::dword}};
    for (const auto& [digits, width] : cases) EXPECT_EQ(write_width_for_digits(digits), width) << digits;
}

}  // namespace
}  // namespace diag::core::testing
