// The editors' field checks: texts as typed and the answers they get.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "builder/core/fields/field_checks.h"
#include "builder/core/image/value_tables.h"

using namespace builder::core;

namespace {

using Check = std::function<std::optional<std::string>(std::string_view)>;

// One typed text for one field. The check is held as a function object, so that checks of
// different signatures fit into one table once they are adapted.
struct CheckCase {
    const char* field;
    Check check;
    const char* text;
    std::string_view refusal;  // empty: accepted
};

// Turns the table's refusal column into the type a check returns, so that an accepted text
// compares equal to no message at all.
std::optional<std::string> refused_with(std::string_view message) {
    if (message.empty()) return std::nullopt;
    return std::string(message);
}

// Fixes the class whose sub-classes are searched. The 0 is the current sub-class index, which a
// blank text would keep.
Check subclass_under(int class_idx) {
    return [class_idx](std::string_view text) { return refusal_of(choose_subclass(text, class_idx, 0)); };
}

// Fixes the pin held before typing, because a text without a number falls back on it and the range
// check then applies to that pin.
Check pin_from(int pin_value) {
    return [pin_value](std::string_view text) { return refusal_of(choose_int_pin(text, pin_value)); };
}

// Adapts a chooser that also takes the current index, passing 0 for it, and keeps only the
// refusal. The chosen index is checked in a separate test below.
template <posix::Result<int> (*choose)(std::string_view, int)>
std::optional<std::string> choice_check(std::string_view text) {
    return refusal_of(choose(text, 0));
}

// Adapts the choosers that get no current value. With nothing to fall back on, a blank text is
// refused there instead of keeping a choice.
template <posix::Result<int> (*choose)(std::string_view)>
std::optional<std::string> digit_check(std::string_view text) {
    return refusal_of(choose(text));
}

}  // namespace

TEST(FieldChecks, TextsAndAnswers) {
    namespace m = check_message;
    // Yes passes as well as Y and n, while an empty or blank text is refused: these fields have no
    // keep-as-is answer.
    const Check yes_no = check_yes_no;
    // FFFF is refused in any mix of letter case. Blanks pass as no value, and a short FF passes
    // because it scans as 0x00FF.
    const Check vendor = check_vendor_id;
    // The accepted values have their low three bits clear: 0xF8 passes, but 0x0C is 1100 in binary
    // and is refused.
    const Check latency = check_latency;
    // Codes have to be in the table, which goes from 06 straight to FF, so 07 and 80 are refused.
    // Letter case does not matter, and blanks keep the current class.
    const Check klass = choice_check<choose_class>;
    // Bit 0 belongs to the size text, so FFFFF801 passes and FFFFF800 does not. FFFE0001 would be
    // 128 KB, which the table does not offer.
    const Check rom = choice_check<choose_rom_size>;
    const Check location = digit_check<choose_mem_location>;
    // Size texts have the two top bits clear, as those hold the width, so FFFFFFF0 is refused.
    // 3FFFFFF8 would mean 8 bytes, less than the 16-byte minimum for memory.
    const Check mem_size = choice_check<choose_mem_size>;
    // The 4-byte and 8-byte texts end in D and 9, with bit 0 set, while the sizes from 16 bytes up
    // are written without it. That is why 3FFFFFF0 passes and 3FFFFFF1 is refused.
    const Check io_size = choice_check<choose_io_size>;
    // The width digit runs from 0 to 3.
    const Check width = digit_check<choose_width>;
    // Sub-classes depend on the class index: 80 exists under 01 but not under 00, and index 8 lies
    // past the last class, so nothing matches there. For the pin, a dash or a blank keeps the
    // loaded value; that passes for pin 1 and fails for 17h, which is above 4. The text -1 does
    // scan as a number and is refused for its range.
    const CheckCase cases[] = {
        {"vendor", vendor, "FFFF", m::vendor_id},
        {"vendor", vendor, "ffff", m::vendor_id},
        {"vendor", vendor, "FfFf", m::vendor_id},
        {"vendor", vendor, "FFFE", ""},
        {"vendor", vendor, "0000", ""},
        {"vendor", vendor, "4B4C", ""},
        {"vendor", vendor, "    ", ""},
        {"vendor", vendor, "FF  ", ""},
        {"vendor", vendor, "XYZ1", m::not_hexadecimal},
        {"latency", latency, "08", ""},
        {"latency", latency, "F8", ""},
        {"latency", latency, "00", ""},
        {"latency", latency, "0C", m::latency},
        {"latency", latency, "01", m::latency},
        {"latency", latency, "ff", m::latency},
        {"latency", latency, "  ", ""},
        {"yes/no", yes_no, "Y", ""},
        {"yes/no", yes_no, "n", ""},
        {"yes/no", yes_no, "Yes", ""},
        {"yes/no", yes_no, " ", m::yes_no},
        {"yes/no", yes_no, "", m::yes_no},
        {"yes/no", yes_no, "X", m::yes_no},
        {"class", klass, "00", ""},
        {"class", klass, "06", ""},
        {"class", klass, "FF", ""},
        {"class", klass, "ff", ""},
        {"class", klass, "07", m::base_class},
        {"class", klass, "80", m::base_class},
        {"class", klass, "  ", ""},
        {"sub-class under 01", subclass_under(1), "80", ""},
        {"sub-class under 01", subclass_under(1), "03", ""},
        {"sub-class under 01", subclass_under(1), "04", m::subclass},
        {"sub-class under 00", subclass_under(0), "80", m::subclass},
        {"sub-class under 00", subclass_under(0), "01", ""},
        {"sub-class under 06", subclass_under(6), "05", ""},
        {"sub-class under FF", subclass_under(7), "00", ""},
        {"sub-class under FF", subclass_under(7), "01", m::subclass},
        {"sub-class of no class", subclass_under(8), "00", m::subclass},
        {"pin", pin_from(1), "0", ""},
        {"pin", pin_from(1), "4", ""},
        {"pin", pin_from(1), "5", m::int_pin},
        {"pin", pin_from(1), "9", m::int_pin},
        {"pin", pin_from(1), "-", ""},
        {"pin", pin_from(1), "+", ""},
        {"pin", pin_from(1), ".", ""},
        {"pin", pin_from(1), " ", ""},
        {"pin loaded as 17h", pin_from(0x17), " ", m::int_pin},
        {"pin loaded as 17h", pin_from(0x17), "-", m::int_pin},
        {"pin loaded as 17h", pin_from(0x17), "3", ""},
        {"pin", pin_from(1), "-1", m::int_pin},
        {"pin", pin_from(1), "12", m::int_pin},
        {"ROM", rom, "00000000", ""},
        {"ROM", rom, "fffff801", ""},
        {"ROM", rom, "FFFF0001", ""},
        {"ROM", rom, "FFFFF800", m::rom_size},
        {"ROM", rom, "FFFE0001", m::rom_size},
        {"ROM", rom, "        ", ""},
        {"location", location, "0", ""},
        {"location", location, "1", ""},
        {"location", location, "2", m::mem_location},
        {"location", location, " ", m::mem_location},
        {"memory size", mem_size, "3FFFFFF0", ""},
        {"memory size", mem_size, "3fffffe0", ""},
        {"memory size", mem_size, "20000000", ""},
        {"memory size", mem_size, "00000000", ""},
        {"memory size", mem_size, "3FFFFFF8", m::mem_size},
        {"memory size", mem_size, "3FFFFFF1", m::mem_size},
        {"memory size", mem_size, "FFFFFFF0", m::mem_size},
        {"memory size", mem_size, "3FFFFFFD", m::mem_size},
        {"I/O size", io_size, "3FFFFFFD", ""},
        {"I/O size", io_size, "3FFFFFF9", ""},
        {"I/O size", io_size, "3FFFFFF0", ""},
        {"I/O size", io_size, "00000000", ""},
        {"I/O size", io_size, "3FFFFFFC", m::io_size},
        {"I/O size", io_size, "3FFFFFF8", m::io_size},
        {"I/O size", io_size, "3FFFFFF1", m::io_size},
        {"width", width, "0", ""},
        {"width", width, "3", ""},
        {"width", width, "4", m::width},
        {"width", width, " ", m::width},
    };
    for (const CheckCase& c : cases) {
        EXPECT_EQ(c.check(c.text), refused_with(c.refusal)) << c.field << " \"" << c.text << "\"";
    }
}

TEST(FieldChecks, ChoicesAreTheMatchingTableEntries) {
    // The second argument of most choosers is the index to keep. It differs from the expected one
    // wherever a match is tested with a risk of confusion, as with the I/O sizes, which start from
    // 9 and must end at 0, 1 and 2.
    const struct {
        const char* field;
        posix::Result<int> result;
        int expected;
    } cases[] = {
        {"class 06", choose_class("06", 0), 6},
        {"class FF", choose_class("FF", 0), 7},
        {"blank class keeps the class", choose_class("  ", 3), 3},
        {"sub-class 80 under 06", choose_subclass("80", 6, 0), 6},
        {"sub-class 00 under 06", choose_subclass("00", 6, 4), 0},
        {"blank sub-class keeps it", choose_subclass("  ", 6, 4), 4},
        {"pin 3", choose_int_pin("3", 1), 3},
        {"pin that does not scan keeps the pin", choose_int_pin("-", 2), 2},
        {"ROM 16K", choose_rom_size("FFFFC001", 0), 4},
        {"blank ROM keeps it", choose_rom_size("        ", 5), 5},
        {"16-byte memory", choose_mem_size("3FFFFFF0", 0), 0},
        {"1 GB memory", choose_mem_size("00000000", 0), 26},
        {"4-byte I/O", choose_io_size("3FFFFFFD", 9), 0},
        {"8-byte I/O", choose_io_size("3FFFFFF9", 9), 1},
        {"16-byte I/O", choose_io_size("3FFFFFF0", 9), 2},
        {"location", choose_mem_location("1"), 1},
        {"width", choose_width("2"), 2},
    };
    for (const auto& c : cases) {
        // The result is dereferenced on the next line, so a refusal has to end the test here.
        ASSERT_TRUE(c.result.ok()) << c.field << ": " << c.result.error();
        EXPECT_EQ(*c.result, c.expected) << c.field;
    }
}

// Blanks around the digits are skipped, but a blank between them, a sign or a 0x prefix makes the
// text no number. Eight digits fill the 32 bits, so a ninth is refused rather than cut off. An
// empty or blank text gives no value, which callers can tell from a typed zero.
TEST(FieldChecks, HexadecimalScan) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"FFFF", 0xFFFF},
        {"ffff", 0xFFFF},
        {"0C", 0x0C},
        {" 7 ", 7},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"123456789", std::nullopt},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"1 2", std::nullopt},
        {"0x12", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_hex(c.text), c.value) << '"' << c.text << '"';
}
