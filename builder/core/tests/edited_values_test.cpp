// What the editors store: the texts made from an image and the values
// built back from the fields.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "builder/core/checks/edited_values.h"

using namespace builder::core;

TEST(OtherRegisterEntry, DefaultImageTexts) {
    const OtherRegisterEntry e = other_register_entry(default_image);
    // Four digits and the terminating null. The expected text is built from the setting, so the
    // test holds for whatever vendor ID is configured.
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04X", settings::maker_vendor_id);
    EXPECT_EQ(e.vendor_id, vendor);
    EXPECT_EQ(e.class_code, "FF");
    // The index is a position in the class table, not the code itself: class FF is entry 7.
    EXPECT_EQ(e.class_index, 7);
    EXPECT_EQ(e.subclass_code, "00");
    EXPECT_EQ(e.latency_timer, "00");
    EXPECT_EQ(e.multi_function, "N");
    EXPECT_EQ(e.bist_capable, "N");
    EXPECT_EQ(e.interrupt_line, "FF");
    EXPECT_EQ(e.interrupt_pin, "1");
    EXPECT_EQ(e.expansion_rom, "00000000");
}

TEST(OtherRegisterEntry, ValuesOutsideTheTablesShowTheFirstEntryAndAnOddPinShowsBlank) {
    // The class, sub-class and ROM values match no table entry, and pin 0x17 cannot be shown as
    // one digit. The header type and BIST have bit 7 set, which is what the two yes/no texts show.
    ConfigImage image = default_image;
    image.base_class = 0x42;
    image.subclass = 0x77;
    image.expansion_rom = 0xFFFFF802;
    image.interrupt_pin = 0x17;
    image.header_type = 0x81;
    image.bist = 0x80;
    const OtherRegisterEntry e = other_register_entry(image);
    EXPECT_EQ(e.class_code, "00");
    EXPECT_EQ(e.subclass_code, "00");
    EXPECT_EQ(e.expansion_rom, "00000000");
    EXPECT_EQ(e.interrupt_pin, " ");
    // The blank text hides the pin, so the number is carried beside it and can be stored again
    // unchanged.
    EXPECT_EQ(e.pin_value, 0x17);
    EXPECT_EQ(e.multi_function, "Y");
    EXPECT_EQ(e.bist_capable, "Y");
    // Accepted untouched, the codes outside the tables give way to the
    // first entries and the pin is carried as it was.
    const ConfigImage stored = store_other_registers(image, e);
    EXPECT_EQ(stored.base_class, 0x00);
    EXPECT_EQ(stored.subclass, 0x00);
    EXPECT_EQ(stored.expansion_rom, 0u);
    EXPECT_EQ(stored.interrupt_pin, 0x17);
    // Answer Y sets bit 7, which was set already, and the low bits stay, so 0x81 comes back whole.
    EXPECT_EQ(stored.header_type, 0x81);
}

TEST(OtherRegisterEntry, StoringTakesTextsAndChoices) {
    ConfigImage image = default_image;
    // Bit 7 is clear here and set in the BIST byte, so the answers Y and N below each have to
    // change it: 0x05 becomes 0x85 and 0x8A becomes 0x0A. The low seven bits are kept.
    image.header_type = 0x05;
    image.bist = 0x8A;
    // No field edits this byte. It has to reach the stored image through the comparison of whole
    // images at the end.
    image.unused_24[0] = 0x5A;
    OtherRegisterEntry e = other_register_entry(image);
    e.vendor_id = "1234";
    e.device_id = "FFFF";
    e.revision_id = "A5";
    e.prog_if = "    ";  // blanked: keeps the image's value
    e.latency_timer = "F8";
    e.multi_function = "Y";
    e.bist_capable = "N";
    e.interrupt_line = "0b";
    e.min_grant = "10";
    e.max_latency = "  ";
    // Choices are stored by index: class entry 1 is 0x01, its sub-class entry 4 is 0x80, and ROM
    // entry 6 is 0xFFFF0001. The texts set below contradict these on purpose.
    e.class_index = 1;
    e.subclass_index = 4;
    e.pin_value = 4;
    e.rom_index = 6;
    // The texts of the choice fields are not read again.
    e.class_code = "03";
    e.interrupt_pin = "2";
    e.expansion_rom = "fffff801";
    // These two change after the entry was made. A blanked field must therefore take its value
    // from the image passed to the store call, giving 0x33 and 0x44.
    image.prog_if = 0x33;
    image.max_latency = 0x44;
    const ConfigImage stored = store_other_registers(image, e);
    // Starting from the edited image makes the final comparison cover the fields that must not
    // change as well.
    ConfigImage expected = image;
    expected.vendor_id = 0x1234;
    expected.device_id = 0xFFFF;
    expected.revision_id = 0xA5;
    expected.latency_timer = 0xF8;
    expected.header_type = 0x85;
    expected.bist = 0x0A;
    expected.interrupt_line = 0x0B;
    expected.min_grant = 0x10;
    expected.base_class = 0x01;
    expected.subclass = 0x80;
    expected.interrupt_pin = 4;
    expected.expansion_rom = 0xFFFF0001;
    EXPECT_EQ(stored, expected);
}

// A choice lists type, memory size index, below 1 MB, prefetchable, I/O size index and width
// digit. The size mask fills the low 30 bits and the width code the top two, where the code is 3
// minus the digit: digit 1 gives code 2, so 0x3FFFFFF0 becomes 0xBFFFFFF0. Below 1 MB adds 2 and
// prefetchable adds 8, which makes 0x0A for 1 GB, whose mask is 0. I/O sets bit 0 and ignores both
// of these flags; disabled stores 0 whatever else is chosen.
TEST(BaseAddressValue, BuiltFromTheFormsChoices) {
    using T = BaseAddressType;
    const struct {
        const char* what;
        BaseAddressChoice choice;
        int n;
        std::uint32_t stored;
    } cases[] = {
        {"16-byte memory anywhere, width digit 0", {T::memory, 0, false, false, 0, 0}, 1, 0xFFFFFFF0},
        {"width digit 3 stores code 0", {T::memory, 0, false, false, 0, 3}, 1, 0x3FFFFFF0},
        {"width digit 1 stores code 2", {T::memory, 0, false, false, 0, 1}, 1, 0xBFFFFFF0},
        {"1 GB below 1 MB, prefetchable", {T::memory, 26, true, true, 0, 3}, 2, 0x0000000A},
        {"8-byte I/O, 8 bits", {T::io, 0, true, true, 1, 2}, 3, 0x7FFFFFF9},
        {"4-byte I/O", {T::io, 0, false, false, 0, 3}, 3, 0x3FFFFFFD},
        {"1 GB I/O", {T::io, 0, false, false, 28, 3}, 4, 0x00000001},
        {"disabled", {T::disabled, 5, true, true, 5, 0}, 4, 0},
        {"base address 0, memory anywhere", {T::memory, 2, false, false, 0, 0}, 0, 0xFFC0},
        {"base address 0, memory below 1 MB", {T::memory, 2, true, false, 0, 0}, 0, 0xFFC2},
        {"base address 0, I/O", {T::io, 0, false, false, 4, 0}, 0, 0xFFC1},
    };
    for (const auto& c : cases) {
        std::uint32_t expected = c.stored;
        // The table gives only the low half for register 0; its upper half is the vendor ID from
        // the settings.
        if (c.n == 0) expected |= std::uint32_t{settings::maker_vendor_id} << 16;
        EXPECT_EQ(stored_base_address(c.n, base_address_value(c.choice)), expected) << c.what;
    }
}

// A set bit means N. In 0x5F bits 7 and 5 are clear and bit 6 is set, which reads Y, N, Y. Storing
// N, y, n over 0x15 sets bits 7 and 5, clears bit 6 and keeps the low five bits: 0xA0 + 0x15 =
// 0xB5. Lower-case answers count like upper-case ones.
TEST(SpecialOptions, InvertedBitsAndTheLowBitsKept) {
    EXPECT_EQ(special_option_texts(0xE0), (SpecialOptionTexts{"N", "N", "N"}));
    EXPECT_EQ(special_option_texts(0x5F), (SpecialOptionTexts{"Y", "N", "Y"}));
    const struct {
        std::uint8_t options;
        SpecialOptionTexts answers;
        std::uint8_t stored;
    } cases[] = {
        {0xE0, {"Y", "Y", "Y"}, 0x00},
        {0xFF, {"Y", "Y", "Y"}, 0x1F},
        {0x15, {"N", "y", "n"}, 0xB5},
        {0x00, {"N", "N", "N"}, 0xE0},
    };
    for (const auto& c : cases) EXPECT_EQ(store_special_options(c.options, c.answers), c.stored) << int{c.options};
}
