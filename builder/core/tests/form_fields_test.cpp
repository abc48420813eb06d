// The field tables of the editing forms: the texts made from an image,
// what a field takes as typed, and the values built back from the fields.
#include <gtest/gtest.h>

#include <set>

#include "build_settings.h"
#include "builder/core/fields/base_address_fields.h"
#include "builder/core/fields/option_fields.h"
#include "builder/core/fields/register_fields.h"

using namespace builder::core;

// The texts come in the fixed width of their fields, with leading zeros, and the choice fields
// carry a table index beside the text. Class FF is entry 7 of its table.
TEST(OtherRegisterEntry, DefaultImageTexts) {
    const OtherRegisterEntry e = other_register_entry(default_image);
    char vendor[5];
    std::snprintf(vendor, sizeof vendor, "%04X", settings::maker_vendor_id);
    EXPECT_EQ(e.vendor_id, vendor);
    EXPECT_EQ(e.class_code, "FF");
    EXPECT_EQ(e.class_index, 7);
    EXPECT_EQ(e.subclass_code, "00");
    EXPECT_EQ(e.latency_timer, "00");
    EXPECT_EQ(e.multi_function, "N");
    EXPECT_EQ(e.bist_capable, "N");
    EXPECT_EQ(e.interrupt_line, "FF");
    EXPECT_EQ(e.interrupt_pin, "1");
    EXPECT_EQ(e.expansion_rom, "00000000");
}

// A value that matches no table entry is shown as entry 0, and accepting the form then stores that
// entry. The pin is the exception: its number travels in pin_value, so 0x17 survives although the
// text is blank.
TEST(OtherRegisterEntry, ValuesOutsideTheTablesShowTheFirstEntryAndAnOddPinShowsBlank) {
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
    // Only bit 7 answers to the yes/no field; the 1 in the low bits is carried over from the
    // image.
    EXPECT_EQ(stored.header_type, 0x81);
}

TEST(OtherRegisterEntry, StoringTakesTextsAndChoices) {
    ConfigImage image = default_image;
    // The header type starts with bit 7 clear and the BIST byte with it set, so both answers below
    // change their byte: 0x05 to 0x85 and 0x8A to 0x0A.
    image.header_type = 0x05;
    image.bist = 0x8A;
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
    // The indexes and pin_value decide what is stored. The texts set further down name other
    // choices (class 03, pin 2, another ROM size) and must have no effect.
    e.class_index = 1;
    e.subclass_index = 4;
    e.pin_value = 4;
    e.rom_index = 6;
    // The texts of the choice fields are not read again.
    e.class_code = "03";
    e.interrupt_pin = "2";
    e.expansion_rom = "fffff801";
    // Changed only after the entry exists, which shows that a blanked field takes its value from
    // the image given to the store call.
    image.prog_if = 0x33;
    image.max_latency = 0x44;
    const ConfigImage stored = store_other_registers(image, e);
    // Fields not listed below, the unused byte 0x5A among them, must equal the image that was
    // passed in.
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

TEST(BaseAddressValue, BuiltFromTheFormsChoices) {
    using T = BaseAddressType;
    // The entry as the form leaves it: the type, the size and width
    // indexes, the location and prefetch texts.
    const auto entry = [](int n, T type, int size_index, bool below_1mb, bool prefetchable, int width_idx) {
        // The size index goes into the member that matches the type. A disabled entry gets it in
        // the memory member, and its case below shows that it is not stored.
        BaseAddressEntry e = base_address_entry(n, type, 0);
        (type == T::io ? e.io_size_index : e.mem_size_index) = size_index;
        e.location_text = below_1mb ? "1" : "0";
        e.prefetchable_text = prefetchable ? "Y" : "N";
        e.width_index = width_idx;
        return e;
    };
    // Width digit w is stored as code 3 - w in the top two bits: digit 2 turns the 8-byte I/O
    // value 0x3FFFFFF9 into 0x7FFFFFF9. Memory size index 0 means 16 bytes and I/O size index 0
    // means 4 bytes, each step doubling, so memory index 26 and I/O index 28 both reach 1 GB,
    // where the size mask is empty. Only the flags remain there: 0x0A for memory, 0x01 for I/O.
    const struct {
        const char* what;
        BaseAddressEntry entry;
        std::uint32_t stored;
    } cases[] = {
        {"16-byte memory anywhere, width digit 0", entry(1, T::memory, 0, false, false, 0), 0xFFFFFFF0},
        {"width digit 3 stores code 0", entry(1, T::memory, 0, false, false, 3), 0x3FFFFFF0},
        {"width digit 1 stores code 2", entry(1, T::memory, 0, false, false, 1), 0xBFFFFFF0},
        {"1 GB below 1 MB, prefetchable", entry(2, T::memory, 26, true, true, 3), 0x0000000A},
        {"8-byte I/O, 8 bits", entry(3, T::io, 1, true, true, 2), 0x7FFFFFF9},
        {"4-byte I/O", entry(3, T::io, 0, false, false, 3), 0x3FFFFFFD},
        {"1 GB I/O", entry(4, T::io, 28, false, false, 3), 0x00000001},
        {"disabled", entry(4, T::disabled, 5, true, true, 0), 0},
        {"base address 0, memory anywhere", entry(0, T::memory, 2, false, false, 0), 0xFFC0},
        {"base address 0, memory below 1 MB", entry(0, T::memory, 2, true, false, 0), 0xFFC2},
        {"base address 0, I/O", entry(0, T::io, 4, false, false, 0), 0xFFC1},
    };
    for (const auto& c : cases) {
        std::uint32_t expected = c.stored;
        // Register 0 keeps just the low half of the value; the vendor ID is added here, so the
        // table does not depend on the settings.
        if (c.entry.n == 0) expected |= std::uint32_t{settings::maker_vendor_id} << 16;
        EXPECT_EQ(stored_base_address(c.entry.n, base_address_value(c.entry)), expected) << c.what;
    }
}

// Register 0 has a fixed size of 64 bytes, which is index 2 for memory (16 shifted left by 2) and
// index 4 for I/O (4 shifted left by 4).
TEST(BaseAddressEntry, BaseAddress0IsSixtyFourBytesWithOnlyALocation) {
    using T = BaseAddressType;
    using R = BaseAddressRow;
    // The default value has its I/O bit set, yet the entry is made as memory: the type passed in
    // decides the form, not the one in the value.
    const BaseAddressEntry memory0 = base_address_entry(0, T::memory, read_base_address(0, default_image.base_address[0]));
    EXPECT_EQ(memory0.mem_size_index, 2);
    EXPECT_EQ(memory0.prefetchable_text, "N");
    EXPECT_EQ(memory0.size_text, "3FFFFFC0");
    const BaseAddressEntry io0 = base_address_entry(0, T::io, 0);
    EXPECT_EQ(io0.io_size_index, 4);
    // The top two bits of 0xBFFFFFF9 are 10, code 2, which shows as width digit 1. The remaining
    // 0x3FFFFFF9 is the size text for 8 bytes, I/O index 1.
    const BaseAddressEntry io1 = base_address_entry(1, T::io, 0xBFFFFFF9);
    EXPECT_EQ(io1.io_size_index, 1);
    EXPECT_EQ(io1.width_text, "1");
    EXPECT_EQ(io1.size_text, "3FFFFFF9");
    // The rows each form shows. Register 0 as I/O has none, as its size and width are fixed and a
    // location applies to memory only.
    const struct {
        BaseAddressEntry entry;
        std::set<R> rows;
    } forms[] = {
        {memory0, {R::location}},
        {io0, {}},
        {base_address_entry(1, T::memory, 0), {R::location, R::prefetchable, R::memory_size, R::width}},
        {io1, {R::io_size, R::width}},
        {base_address_entry(1, T::disabled, 0), {}},
    };
    for (const auto& f : forms) {
        // All five rows are asked for each form, so a row too many fails as well as one missing.
        for (R row : {R::location, R::prefetchable, R::memory_size, R::io_size, R::width}) {
            EXPECT_EQ(form_has_field(f.entry, row), f.rows.count(row) == 1)
                << f.entry.n << " " << static_cast<int>(f.entry.type) << " " << base_address_field(row).name;
        }
    }
}

// The top three bits are stored inverted, so 0xE0 reads as three times N. Answering Y to all
// clears them and leaves the low five bits: 0xFF becomes 0x1F.
TEST(SpecialOptions, InvertedBitsAndTheLowBitsKept) {
    EXPECT_EQ(special_option_entry(0xE0), (SpecialOptionEntry{"N", "N", "N"}));
    EXPECT_EQ(special_option_entry(0x5F), (SpecialOptionEntry{"Y", "N", "Y"}));
    const struct {
        std::uint8_t options;
        SpecialOptionEntry answers;
        std::uint8_t stored;
    } cases[] = {
        {0xE0, {"Y", "Y", "Y"}, 0x00},
        {0xFF, {"Y", "Y", "Y"}, 0x1F},
        {0x15, {"N", "y", "n"}, 0xB5},
        {0x00, {"N", "N", "N"}, 0xE0},
    };
    for (const auto& c : cases) EXPECT_EQ(store_special_options(c.options, c.answers), c.stored) << int{c.options};
}

// Hexadecimal masks explain themselves by digit count or bad character, while the other masks fall
// back on the message handed in, here \"own\". A blank inside a value counts as a missing digit,
// and blanks alone pass.
TEST(FieldMasks, RefusalsSayWhatIsWrongWithTheText) {
    const struct {
        const char* mask;
        const char* text;
        const char* refusal;  // null: the mask takes it
    } cases[] = {
        {"HHHH", "4b4C", nullptr},
        {"HHHH", "    ", nullptr},  // no value, which the field's check decides on
        {"HHHH", "12", "fewer than 4 hexadecimal digits"},
        {"HHHH", "1 34", "fewer than 4 hexadecimal digits"},
        {"HHHH", "12345", "more than 4 hexadecimal digits"},
        {"HH", "G1", "Not a hexadecimal value"},
        {"Y", "X", "own"},
        {"Y", "YES", "own"},
        {"9", "-", nullptr},
        {"9", "12", "own"},
        {"<0123>", "4", "own"},
    };
    for (const auto& c : cases) {
        const auto refused = mask_refusal(c.mask, c.text, "own");
        // A null refusal cannot be compared as a string, so both sides use the same placeholder
        // for a text that was taken.
        EXPECT_EQ(refused.value_or("(taken)"), c.refusal ? c.refusal : "(taken)") << c.mask << " \"" << c.text << '"';
    }
}

// Every table's names are unique, since the command line takes fields by
// name, and every text a field starts from is one its own mask and check
// take, for the default image and for one with values in no table.
TEST(FieldTables, NamesUniqueAndStartingTextsTakenByTheirOwnFields) {
    // The set is shared by both loops, so a name used in one table and again in the other fails
    // too. The insert reports false for a name that is already there.
    std::set<std::string_view> names;
    for (const auto& f : register_fields) EXPECT_TRUE(names.insert(f.name).second) << f.name;
    for (const auto& f : option_fields) EXPECT_TRUE(names.insert(f.name).second) << f.name;
    // Class 0x42 and ROM value 0x1234 are in no table, 0x5F mixes Y and N answers, and header type
    // 0x80 makes the multi-function text Y.
    ConfigImage odd = default_image;
    odd.base_class = 0x42;
    odd.expansion_rom = 0x1234;
    odd.options = 0x5F;
    odd.header_type = 0x80;
    for (const ConfigImage& image : {default_image, odd}) {
        OtherRegisterEntry registers = other_register_entry(image);
        for (const auto& f : register_fields) {
            // The row holds a pointer to a member, which picks its own text out of the entry. The
            // copy keeps the starting text for the messages below, whatever enter_field writes
            // back.
            const std::string text = registers.*f.text;
            // A starting text must fill its mask exactly, since a shorter one would be refused for
            // missing digits.
            EXPECT_EQ(text.size(), mask_width(f.mask)) << f.name;
            EXPECT_EQ(enter_field(f, registers, text), std::nullopt) << f.name << " \"" << text << '"';
        }
        // After every field has been entered with its own text, the entry must store the same
        // image as an untouched one. The comparison is not with the image itself, because storing
        // replaces class 0x42 by the first table entry.
        EXPECT_EQ(store_other_registers(image, registers), store_other_registers(image, other_register_entry(image)));
        SpecialOptionEntry options = special_option_entry(image.options);
        for (const auto& f : option_fields) EXPECT_EQ(enter_field(f, options, options.*f.text), std::nullopt) << f.name;
    }
    for (int n = 0; n < base_address_count; ++n) {
        for (auto type : {BaseAddressType::memory, BaseAddressType::io}) {
            // 0xBFFFF00A gives the memory form something in each field: width code 2, a 4 KB size,
            // the prefetchable bit 8 and the below 1 MB bit 2.
            BaseAddressEntry e = base_address_entry(n, type, 0xBFFFF00A);
            for (const auto& f : base_address_fields) {
                // The position of a field in the table is used as its row number, so the table has
                // to stay in the order of the BaseAddressRow values. Rows the form does not show
                // are skipped.
                if (!form_has_field(e, static_cast<BaseAddressRow>(&f - base_address_fields.data()))) continue;
                EXPECT_EQ(enter_field(f, e, e.*f.text), std::nullopt) << n << " " << f.name;
            }
        }
    }
}

TEST(FieldTables, EnteringAFieldTakesItAsTheFormDoes) {
    // An unknown name is recorded as a failure. The first row is returned then only so that the
    // reference stays valid.
    const auto row = [](std::string_view name) -> const RegisterField& {
        for (const auto& f : register_fields) {
            if (f.name == name) return f;
        }
        ADD_FAILURE() << name;
        return register_fields[0];
    };
    OtherRegisterEntry e = other_register_entry(default_image);
    // A "U" field upper-cases what is typed; the check's message refuses.
    EXPECT_EQ(enter_field(row("latency_timer"), e, "f8"), std::nullopt);
    EXPECT_EQ(e.latency_timer, "F8");
    // Vendor ID texts are not upper-cased: the message quotes the letters as they were typed.
    EXPECT_EQ(enter_field(row("vendor_id"), e, "ffff"), std::string("0xffff is an invalid VENDOR ID"));
    EXPECT_EQ(enter_field(row("multi_function"), e, "y"), std::nullopt);
    EXPECT_EQ(e.multi_function, "Y");
    // Another class resets the sub-class, which the entry then tells apart.
    ASSERT_EQ(enter_field(row("base_class"), e, "06"), std::nullopt);
    ASSERT_EQ(enter_field(row("subclass"), e, "80"), std::nullopt);
    // A copy taken while the sub-class is 80. That code exists under class 01 as well, so the
    // return to 00 comes from changing the class and not from a code that no longer fits.
    const OtherRegisterEntry before = e;
    ASSERT_EQ(enter_field(row("base_class"), e, "01"), std::nullopt);
    EXPECT_EQ(e.subclass_code, "00");
    EXPECT_TRUE(field_changed(row("subclass"), before, e));
    // The vendor ID typed above was refused, and entering a class must not touch other registers,
    // so this field compares equal.
    EXPECT_FALSE(field_changed(row("vendor_id"), before, e));
    // The same class keeps it; 80h is no sub-class of 00h.
    const OtherRegisterEntry same = e;
    ASSERT_EQ(enter_field(row("base_class"), e, "01"), std::nullopt);
    EXPECT_FALSE(field_changed(row("subclass"), same, e));
    // This time the class really changes, and the sub-class list searched by the next call changes
    // with it.
    ASSERT_EQ(enter_field(row("base_class"), e, "00"), std::nullopt);
    EXPECT_EQ(enter_field(row("subclass"), e, "80"), std::string("Invalid Sub-Class Code"));
    // A pin is one digit; a loaded pin above 4 is refused until one is typed.
    EXPECT_EQ(enter_field(row("interrupt_pin"), e, "12"), std::string("Invalid Interrupt Pin"));
    // Stands for a pin loaded from an image. A dash holds no number and keeps 0x17, which is out
    // of range; typing 3 replaces it, and the field is accepted again.
    e.pin_value = 0x17;
    EXPECT_EQ(enter_field(row("interrupt_pin"), e, "-"), std::string("Invalid Interrupt Pin"));
    EXPECT_EQ(enter_field(row("interrupt_pin"), e, "3"), std::nullopt);
    EXPECT_EQ(e.pin_value, 3);
}
