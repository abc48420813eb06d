// The "[ Base Address Menu ]", its summary, and the "[ Edit Base Address ]"
// editor: the type menu, the memory and I/O forms, their checks and lists,
// and the values stored.
#include <array>
#include <cstring>

#include "build_settings.h"
#include "builder/core/fields/field_checks.h"
#include "builder/editors/base_addresses.h"
#include "kit/window.h"
#include "editor_fixture.h"

namespace builder::testing {
namespace {

// Screen positions: the menu's interior starts at row 9, column 3; the
// editor's at row 8, column 8.
constexpr int summary_column = 23;
// Summary lines are two rows apart: address 0 is on row 11, address 4 on row 19.
int summary_row(int n) { return 11 + 2 * n; }
constexpr int type_row = 11;
// The type menu starts in this column too; its I/O item begins 8 columns further on, at 36.
constexpr int field_column = 28;
constexpr int size_name_column = 38;
// Rows of the memory form, and of the I/O form.
constexpr int location_row = 13, prefetchable_row = 15, memory_size_row = 17, memory_width_row = 19;
// The I/O form has no location or prefetchable field, so its size and width take the rows those
// two have in the memory form.
constexpr int io_size_row = 13, io_width_row = 15;

const char* const question = "Is this information correct?";

// Into the editor of base address n from the main menu.
Keys into_base_address(int n) { return then({into_editor('b'), {key::of_char(static_cast<char>('0' + n))}}); }
// From the Base Address Menu to the end of the program.
const Keys out_of_base_address_menu = {key::of_char('x'), key::esc, key::esc};

// Base address 1 as 16 bytes of memory anywhere, 32 bits wide, stored
// with F10, back in the Base Address Menu.
Keys set_base_address1_to_16_bytes() {
    // Expects the Base Address Menu on the screen. The two tabs pass location and prefetchable
    // unchanged; width digit 0 sets the top two bits, so the stored value is 0xFFFFFFF0.
    return then({{key::of_char('1'), key::of_char('m'), key::tab, key::tab}, typed("3FFFFFF0"), {key::tab},
                 typed("0"), {key::f10}});
}

// Reads the image as bytes, where base address n begins at 0x10 + 4n: 0x10 for address 0, 0x14 for
// address 1. This checks the byte order too, which the integers in base_address would not show.
std::array<std::uint8_t, 4> stored_bytes(const core::ConfigImage& image, int n) {
    const core::ImageBytes bytes = core::image_bytes(image);
    const std::size_t at = 0x10 + 4 * static_cast<std::size_t>(n);
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

class BaseAddresses : public EditorTest {};

TEST_F(BaseAddresses, MenuShowsTheSummaryOfTheDefaultImage) {
    run(then({into_editor('b'), out_of_base_address_menu}));
    // Two keys lead into the menu and three lead out, with one wait per key; wait 2, counted from
    // 0, is therefore the Base Address Menu.
    ASSERT_EQ(wait_count(), 5u);
    const screen::TextScreen& s = wait_screen(2);
    EXPECT_TRUE(box_at(s, 8, 2, 22, 77));
    EXPECT_TRUE(screen_has(s, "[ Base Address Menu ]"));
    EXPECT_EQ(s.text(9, summary_column, 38), "                  Passthrough   Memory");
    EXPECT_EQ(s.text(10, summary_column, 53), "Type     Size        Width     Location  Prefetchable");
    EXPECT_TRUE(attrs_are(s, 10, summary_column, 53, 0x1E));
    EXPECT_EQ(s.text(summary_row(0), 6, 36), "Base Address 0   I/O    64 bytes    ");
    for (int n = 1; n < 5; ++n) EXPECT_EQ(s.text(summary_row(n), summary_column, 9), "Disabled ") << n;
    EXPECT_EQ(s.text(21, 6, 9), "Exit Menu");
    EXPECT_TRUE(attrs_are(s, summary_row(0), 6, 14, 0x31));
    // The Edit Menu's window must be off the screen while this menu is up.
    EXPECT_FALSE(screen_has(s, "[ Edit Menu ]"));
    EXPECT_FALSE(s.cursor_visible());
}

// 3FFFFFF8 is not one of the masks, so tabbing off the field brings the error; the space dismisses
// it and the size can be typed again.
TEST_F(BaseAddresses, MemorySizeMustBeOneOfTheMasks) {
    run(then({into_base_address(1), {key::of_char('m'), key::tab, key::tab}, typed("3FFFFFF8"),
              {key::tab, key::space}, typed("3FFFFFF0"), {key::tab, key::f10}, out_of_base_address_menu}));
    const std::size_t refused = wait_with("Invalid Memory Base Address");
    ASSERT_LT(refused, wait_count());
    EXPECT_TRUE(attrs_are(wait_screen(refused + 1), memory_size_row, field_column, 8, 0x3F));
    // The wait just before the menu returns is the one F10 answered, with the corrected size still
    // in the form.
    const screen::TextScreen& accepted = wait_screen(wait_with("[ Base Address Menu ]", refused) - 1);
    EXPECT_EQ(accepted.text(memory_size_row, size_name_column, 10), "16 bytes  ");
    EXPECT_TRUE(attrs_are(accepted, memory_size_row, size_name_column, 10, 0x1E));
    // The width was left at 3, Disable, which stores 0 in the top two bits.
    EXPECT_EQ(image().base_address[1], 0x3FFFFFF0u);
}

// The text must equal a mask exactly: 3FFFFFFC differs from the 4-byte mask only in bit 0 and is
// refused. Storing sets bit 0, the I/O mark, so 3FFFFFF0 ends up as 0x3FFFFFF1.
TEST_F(BaseAddresses, IoSizeMustBeOneOfTheMasks) {
    const struct {
        const char* text;
        const char* name;  // null: refused
    } cases[] = {
        {"3FFFFFFD", "4 bytes   "},
        {"3FFFFFF9", "8 bytes   "},
        {"3FFFFFF0", "16 bytes  "},
        {"3FFFFFFC", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Waits add up over the runs of one test, so the indices and searches below start from the
        // count before this run.
        const std::size_t first = wait_count();
        // A refused size needs a space for the error box and Esc to leave the form; an accepted
        // one is stored with F10.
        const Keys leave = c.name ? Keys{key::tab, key::f10} : Keys{key::tab, key::space, key::esc};
        run(then({into_base_address(2), {key::of_char('i')}, typed(c.text), leave, out_of_base_address_menu}));
        if (c.name) {
            // Typed, then checked on the way to the width field.
            const std::size_t checked = first + 4 + std::strlen(c.text) + 1;
            // Four keys reach the form: two to the menu, the address digit and the type. Eight
            // typed characters and the tab then make this wait first + 13.
            EXPECT_EQ(wait_screen(checked).text(io_size_row, size_name_column, 10), c.name);
            EXPECT_EQ(image().base_address[2], *core::scan_hex(c.text) | 1u);
        } else {
            EXPECT_LT(wait_with("Invalid I/O Base Address", first), wait_count());
            // Earlier cases stored values in address 2, so 0 here also shows that a run starts
            // from the default image again.
            EXPECT_EQ(image().base_address[2], 0u);
        }
    }
}

// After F10 stores the value, address 2 is opened again, so its type and size must be recognised
// from the stored bits alone.
TEST_F(BaseAddresses, EightByteIoReadsBackAsEightBytes) {
    run(then({into_base_address(2), {key::of_char('i')}, typed("3FFFFFF9"),
              {key::f10, key::of_char('2'), key::of_char('i'), key::esc}, out_of_base_address_menu}));
    EXPECT_EQ(image().base_address[2], 0x3FFFFFF9u);
    // This is the menu as it returns after F10; the keys 2 and i then lead to the type menu and
    // the form at the next two waits.
    const std::size_t summary = wait_with("I/O    8 bytes");
    ASSERT_LT(summary, wait_count());
    EXPECT_EQ(wait_screen(summary).text(summary_row(2), summary_column, 27), "I/O    8 bytes     Disable ");
    // The editor shows it as 8 bytes too, the bar on its type.
    EXPECT_EQ(wait_screen(summary + 1).at(type_row, 36).attr, 0x31);
    const screen::TextScreen& editor = wait_screen(summary + 2);
    EXPECT_EQ(editor.text(io_size_row, field_column, 20), "3FFFFFF9  8 bytes   ");
    EXPECT_EQ(editor.text(io_width_row, field_column, 9), "3 Disable");
}

// The top two bits hold 3 minus the digit: 3 gives 00, 0 gives 11 and 1 gives 10, so size 3FFFFFF0
// with digit 1 becomes 0xBFFFFFF0.
TEST_F(BaseAddresses, WidthDigitGoesIntoTheTopBitsInverted) {
    const struct {
        const char* digit;
        std::uint32_t stored;
    } cases[] = {{"3", 0x3FFFFFF0}, {"0", 0xFFFFFFF0}, {"1", 0xBFFFFFF0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digit);
        run(then({into_base_address(3), {key::of_char('m'), key::tab, key::tab}, typed("3FFFFFF0"), {key::tab},
                  typed(c.digit), {key::f10}, out_of_base_address_menu}));
        EXPECT_EQ(image().base_address[3], c.stored);
    }
}

TEST_F(BaseAddresses, WidthChosenFromItsListShowsItsNameAtOnce) {
    run(then({into_base_address(1), {key::of_char('m')}, times(3, key::tab), {key::f5, key::up, key::enter, key::f10},
              out_of_base_address_menu}));
    const std::size_t list = wait_with("[ Choose Pass Through Width ]");
    ASSERT_LT(list, wait_count());
    // Placed from the field: rows 16 to 18, columns 29 to 71.
    EXPECT_TRUE(box_at(wait_screen(list), 16, 29, 18, 71));
    // Two keys after the list opens: Up moves from "3 Disable" to "2 8-bits" and Enter takes it.
    EXPECT_EQ(wait_screen(list + 2).text(memory_width_row, field_column, 9), "2 8-bits ");
    // Digit 2 is stored as 01 in the top bits, and the untouched size of 1 Gbytes adds no bits.
    EXPECT_EQ(image().base_address[1], 0x40000000u);
}

// The left edge is one column right of the field's start. The location list opens below its field,
// on row 14 under row 13; the size and width lists end on the row above theirs, so the field stays
// in view.
TEST_F(BaseAddresses, ListsSitBesideTheirFields) {
    const struct {
        const char* title;
        Keys to_field;
        int top, left, bottom, right;
    } cases[] = {
        {"[ Choose Memory Location ]", {key::of_char('m')}, 14, 29, 17, 61},
        {"[ Choose Base Address Size ]", {key::of_char('m'), key::tab, key::tab}, 6, 29, 16, 73},
        {"[ Choose Base Address Size ]", {key::of_char('i')}, 1, 29, 12, 73},
        {"[ Choose Pass Through Width ]", {key::of_char('i'), key::tab}, 12, 29, 14, 71},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        const std::size_t first = wait_count();
        // F5 opens the list, the first Esc closes it and the second leaves the form without
        // storing.
        run(then({into_base_address(4), c.to_field, {key::f5, key::esc, key::esc}, out_of_base_address_menu}));
        const std::size_t list = wait_with(c.title, first);
        ASSERT_LT(list, wait_count());
        EXPECT_TRUE(box_at(wait_screen(list), c.top, c.left, c.bottom, c.right));
        // Esc types the value in force back: the field is as it was.
        EXPECT_TRUE(same_cells(wait_screen(list + 1), wait_screen(list - 1)));
        EXPECT_EQ(image().base_address[4], 0u);
    }
}

// Address 1 is given a value first: it is 0 in the default image, so a stored zero could not
// otherwise be told from nothing stored.
TEST_F(BaseAddresses, DisabledAsksAtOnceAndStoresZero) {
    run(then({into_editor('b'), set_base_address1_to_16_bytes(), {key::of_char('1'), key::of_char('d')},
              {key::of_char('y')}, out_of_base_address_menu}));
    const std::size_t asked = wait_with(question);
    ASSERT_LT(asked, wait_count());
    // No form: the type menu's key brought the question.
    EXPECT_EQ(wait_screen(asked - 1).at(type_row, 28).attr, 0x31);
    EXPECT_EQ(image().base_address[1], 0u);
    EXPECT_EQ(wait_screen(asked + 1).text(summary_row(1), summary_column, 9), "Disabled ");
}

// Switching the type drops the old size and width. Going back to Memory, the stored type, does not
// bring them back either: the form shows 1 Gbytes and Disable, not the stored 16 bytes and 32
// bits.
TEST_F(BaseAddresses, AnotherTypeStartsFromOneGigabyteWithoutPassThrough) {
    run(then({into_editor('b'), set_base_address1_to_16_bytes(),
              {key::of_char('1'), key::of_char('i'), key::enter, key::enter, key::of_char('n'), key::of_char('m'),
               key::esc},
              out_of_base_address_menu}));
    const std::size_t asked = wait_with(question);
    ASSERT_LT(asked, wait_count());
    // Two Enters, on size and on width, separate the I/O form's first wait from the question.
    // After n come the type menu at asked + 1 and the memory form at asked + 2.
    const screen::TextScreen& io = wait_screen(asked - 2);
    EXPECT_EQ(io.text(io_size_row, field_column, 20), "00000000  1 Gbytes  ");
    EXPECT_EQ(io.text(io_width_row, field_column, 9), "3 Disable");
    const screen::TextScreen& memory = wait_screen(asked + 2);
    EXPECT_EQ(memory.text(location_row, field_column, 27), "0 Locate Anywhere in Memory");
    EXPECT_EQ(memory.text(prefetchable_row, field_column, 1), "N");
    EXPECT_EQ(memory.text(memory_size_row, field_column, 20), "00000000  1 Gbytes  ");
    EXPECT_EQ(memory.text(memory_width_row, field_column, 9), "3 Disable");
    // Esc left the editor without storing, so the value from the first visit stands.
    EXPECT_EQ(image().base_address[1], 0xFFFFFFF0u);
}

// Enter on the width field asks the question, whereas F10 stores at once. After n the same type is
// chosen again, and the size and width typed before must still be there.
TEST_F(BaseAddresses, NoToTheQuestionGoesBackWithTheValuesGiven) {
    run(then({into_base_address(1), {key::of_char('m'), key::tab, key::tab}, typed("3FFFFFE0"), {key::tab},
              typed("1"), {key::enter, key::of_char('n'), key::enter, key::esc}, out_of_base_address_menu}));
    const std::size_t asked = wait_with(question);
    ASSERT_LT(asked, wait_count());
    EXPECT_EQ(wait_screen(asked + 1).at(type_row, 28).attr, 0x31);  // the type menu, on Memory
    const screen::TextScreen& again = wait_screen(asked + 2);
    EXPECT_EQ(again.text(memory_size_row, field_column, 20), "3FFFFFE0  32 bytes  ");
    EXPECT_EQ(again.text(memory_width_row, field_column, 9), "1 16-bits");
    // Neither n nor the Esc after it stores, so the default 0 stays.
    EXPECT_EQ(image().base_address[1], 0u);
}

// Address 0 stays at 64 bytes, and its upper two bytes carry the vendor ID, low byte first. In the
// lowest byte 0xC0 stands for the size, bit 1 for below 1 MB and bit 0 for I/O, which gives 0xC0,
// 0xC2 and 0xC1.
TEST_F(BaseAddresses, BaseAddressZeroKeepsItsSizeAndTheMakersVendorId) {
    const std::uint8_t vendor_low = settings::maker_vendor_id & 0xFF;
    const std::uint8_t vendor_high = settings::maker_vendor_id >> 8;
    const struct {
        const char* what;
        Keys in_memory_form;
        bool then_io;
        std::uint8_t low;
    } cases[] = {
        {"memory anywhere", {key::f10}, false, 0xC0},
        {"memory below 1 MB", {key::of_char('1'), key::f10}, false, 0xC2},
        {"memory, then I/O", {key::f10}, true, 0xC1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before this case adds its steps, since steps add up over the cases: the type menu
        // is the third new step, hence + 2, and the form the fourth.
        const std::size_t types_step = display.step_count() + 2, form_step = types_step + 1;
        display.at("[ Main Menu ]", into_editor('b'))
            .at("[ Base Address Menu ]", {key::of_char('0')})
            .at("Memory  I/O", {key::of_char('m')})
            .at("64 bytes (Unchangable)", c.in_memory_form);
        // As I/O it has no field: the question follows the type at once.
        if (c.then_io) {
            display.at("[ Base Address Menu ]", {key::of_char('0')})
                .at("Memory  I/O", {key::of_char('i')})
                .at(question, {key::of_char('y')});
        }
        display.at("[ Base Address Menu ]", out_of_base_address_menu);
        // No key list is passed, as the steps above supply the keys.
        run({});
        EXPECT_EQ(stored_bytes(image(), 0), (std::array<std::uint8_t, 4>{c.low, 0xFF, vendor_low, vendor_high}));
        const screen::TextScreen& types = wait_screen(display.step_wait(types_step));
        EXPECT_EQ(types.text(type_row, 28, 14), "Memory  I/O   ");  // no "Disabled"
        // The default image has address 0 as I/O, so the bar starts there.
        EXPECT_EQ(types.at(type_row, 36).attr, 0x31);            // the bar on I/O
        const screen::TextScreen& form = wait_screen(display.step_wait(form_step));
        EXPECT_EQ(form.text(prefetchable_row, field_column, 15), "N (Unchangable)");
        EXPECT_TRUE(attrs_are(form, prefetchable_row, field_column, 15, 0x7A));
        EXPECT_EQ(form.text(memory_size_row, field_column, 22), "64 bytes (Unchangable)");
        EXPECT_TRUE(attrs_are(form, memory_size_row, field_column, 22, 0x7A));
        // Address 0 offers no width, because the top two bits that would hold it are part of the
        // vendor ID.
        EXPECT_FALSE(screen_has(form, "Pass Through Width"));
    }
}

class BaseAddressSummary : public EditorTest {
protected:
    // The test on this fixture draws straight into a kit window instead of running the program, so
    // the kit is set up here.
    void SetUp() override {
        EditorTest::SetUp();
        fresh_kit();
    }
};

TEST_F(BaseAddressSummary, RowsShowTheirOwnValuesAndUnknownSizesTheFirstName) {
    // Same corners as the real menu's window, so the summary lands on the rows and columns the
    // other tests use.
    ASSERT_NE(kit::open_window(8, 2, 22, 77, kit::box_single, 0x1B, 0x1B), 0);
    // Bit 0 marks I/O, bit 1 below 1 MB, bit 3 prefetchable, and the top two bits the width.
    // 0x12345670 and 0x40000005 match no size mask and fall back on the first names, 16 bytes and
    // 4 bytes. 0x40000005 has 01 on top, hence "8-bits"; 0xC0000002 has 11, hence "32-bits".
    // Address 0 shows no width whatever its top bits.
    state.ConfigImage.base_address = {0xFFFFFFC2, 0x3FFFFFF8, 0x12345670, 0x40000005, 0xC0000002};
    show_base_address_summary();
    const screen::TextScreen& s = kit::screen();
    // Type and size from column 23, width from 42, location from 54 and
    // prefetchability from 67.
    const struct {
        int n;
        const char *size, *width, *location, *prefetchable;
    } rows[] = {
        {0, "Memory 64 bytes    ", "        ", "Below 1MB", "  No "},
        {1, "Memory 16 bytes    ", "Disable ", "Anywhere ", "  Yes"},
        {2, "Memory 16 bytes    ", "Disable ", "Anywhere ", "  No "},
        {3, "I/O    4 bytes     ", "8-bits  ", "         ", "     "},
        {4, "Memory 1 Gbytes    ", "32-bits ", "Below 1MB", "  No "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.n);
        const int row = summary_row(r.n);
        EXPECT_EQ(s.text(row, summary_column, 19), r.size);
        EXPECT_EQ(s.text(row, 42, 8), r.width);
        // Location and prefetchability apply to memory only, so the I/O row expects blanks here
        // and in the next check.
        EXPECT_EQ(s.text(row, 54, 9), r.location);
        EXPECT_EQ(s.text(row, 67, 5), r.prefetchable);
    }
}

}  // namespace
}  // namespace builder::testing
