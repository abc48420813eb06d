// The "[ Edit Other Configuration Registers ]" form: its layout, accepting
// and abandoning it, its checks, and its F5 lists.
#include <cstdio>
#include <cstring>
#include <functional>

#include "build_settings.h"
#include "builder/colours.h"
#include "builder/editors/other_registers.h"
#include "editor_fixture.h"

namespace builder::testing {
namespace {

// Screen positions of fields and descriptions (the window's interior
// starts at row 2, column 6).
constexpr int vendor_row = 3, left_field_column = 31, right_field_column = 60;
// The list hint appears on the row below its field, so the rows after these must stay free for it:
// 8 for the class, 10 for the sub-class, 20 for the ROM.
constexpr int class_row = 7, subclass_row = 9, pin_row = 15, rom_row = 19;
constexpr int name_column = 34;

const char* const question = "Is this information correct?";

// The vendor ID as the form shows it: upper case and padded to four digits, so 12h would be
// "0012". It comes from the build settings, which keeps the tests valid for a build with another
// ID.
std::string maker_vendor_text() {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", settings::maker_vendor_id);
    return text;
}

// These tests reach the form through the menus. into_editor takes two keys, so the form first
// appears at wait 2 and the field reached by n Tabs at wait 2 + n.
class OtherRegisters : public EditorTest {};

TEST_F(OtherRegisters, FormShowsTheImageInItsWindow) {
    // Two keys in, four Tabs, Esc and two keys out make the nine waits. The Tabs end on the
    // sub-class, the fifth field.
    run(then({into_editor('o'), times(4, key::tab), {key::esc}, out_of_edit_menu}));
    ASSERT_EQ(wait_count(), 9u);
    const screen::TextScreen& s = wait_screen(2);
    EXPECT_TRUE(box_at(s, 1, 5, 21, 75));
    EXPECT_EQ(s.text(1, 21, 38), "[ Edit Other Configuration Registers ]");
    EXPECT_EQ(s.text(21, 10, 16), " [F10]=Finished ");
    EXPECT_EQ(s.text(21, 50, 13), " [Esc]=Abort ");
    // The frame is 71 columns wide, 5 to 75; its shadow is as wide, moved right by two.
    EXPECT_TRUE(attrs_are(s, 22, 7, 71, 0x07));  // shadow
    EXPECT_EQ(s.text(vendor_row, 15, 20), "Vendor ID (Hex) " + maker_vendor_text());
    EXPECT_TRUE(attrs_are(s, vendor_row, 15, 15, 0x1B));
    EXPECT_TRUE(attrs_are(s, vendor_row, left_field_column, 4, 0x3F));  // current
    EXPECT_TRUE(attrs_are(s, vendor_row, right_field_column, 4, 0x78));  // idle
    EXPECT_EQ(s.text(vendor_row, right_field_column, 4), "7200");
    EXPECT_EQ(s.text(class_row, left_field_column, 2), "FF");
    EXPECT_EQ(s.text(class_row, name_column, 39), "Device does not fit defined class codes");
    EXPECT_TRUE(attrs_are(s, class_row, name_column, 39, 0x1E));
    // Names are padded with blanks, so that a short name wipes out a longer one shown before it.
    EXPECT_EQ(s.text(subclass_row, name_column, 30), "Not Applicable                ");
    EXPECT_EQ(s.text(pin_row, right_field_column, 7), "1 INTA#");
    EXPECT_EQ(s.text(rom_row, left_field_column, 24), "00000000 None - Disabled");
    EXPECT_EQ(s.text(13, left_field_column, 1), "N");
    // The welcome window and the Edit Menu are hidden meanwhile.
    EXPECT_FALSE(screen_has(s, "Welcome to the Keldmont Corp's"));
    EXPECT_FALSE(screen_has(s, "[ Edit Menu ]"));
    // The hint under a field with a list, blinking white on blue, blanked
    // again when the cursor leaves the field.
    const std::string hint = "Press F5 for selection list";
    // Wait 4 is the field before the class, wait 5 the class and wait 6 the sub-class, so the hint
    // moves from row 8 to row 10.
    EXPECT_FALSE(screen_has(wait_screen(4), hint));
    EXPECT_EQ(wait_screen(5).text(8, 17, 27), hint);
    EXPECT_TRUE(attrs_are(wait_screen(5), 8, 17, 27, 0x97));
    EXPECT_EQ(wait_screen(6).text(8, 17, 27), std::string(27, ' '));
    EXPECT_EQ(wait_screen(6).text(10, 17, 27), hint);
    // Back in the Edit Menu with the welcome window.
    EXPECT_TRUE(screen_has(wait_screen(7), "[ Edit Menu ]"));
    EXPECT_TRUE(screen_has(wait_screen(7), "Welcome to the Keldmont Corp's"));
}

TEST_F(OtherRegisters, F10StoresAtOnce) {
    // Two keys in, Tab, four digits and F10 use waits 0 to 7, so wait 8 must already be the Edit
    // Menu. A question in between would take that place.
    run(then({into_editor('o'), {key::tab}, typed("1234"), {key::f10}, out_of_edit_menu}));
    EXPECT_EQ(image().device_id, 0x1234);
    EXPECT_FALSE(any_wait_with(question));
    EXPECT_TRUE(screen_has(wait_screen(8), "[ Edit Menu ]"));
}

TEST_F(OtherRegisters, EnterOnTheLastFieldAsksAndNoShowsTheTypedValuesAgain) {
    // The form has 14 fields: 13 Enters walk to the last one and the fourteenth, pressed there,
    // brings the question.
    run(then({into_editor('o'), typed("1111"), times(14, key::enter), {key::of_char('n')}, {key::esc},
              out_of_edit_menu}));
    const std::size_t asked = wait_with(question);
    ASSERT_LT(asked, wait_count());
    const screen::TextScreen& q = wait_screen(asked);
    EXPECT_TRUE(box_at(q, 20, 23, 22, 56));
    // The box's interior starts at column 24. The leading blank, the 28 characters of the question
    // and another blank fill 24 to 53, so the Y and the cursor are at 54.
    EXPECT_EQ(q.text(21, 24, 31), " Is this information correct? Y");
    EXPECT_TRUE(attrs_are(q, 21, 24, 30, 0x3F));
    EXPECT_EQ(q.at(21, 54).attr, 0x3E);
    EXPECT_EQ(q.cursor_row(), 21);
    EXPECT_EQ(q.cursor_col(), 54);
    EXPECT_TRUE(q.cursor_visible()) << "the Y is under a cursor that can be seen";
    // N: the form again, with what was typed, on its first field.
    const screen::TextScreen& again = wait_screen(asked + 1);
    EXPECT_FALSE(screen_has(again, question));
    EXPECT_EQ(again.text(vendor_row, left_field_column, 4), "1111");
    EXPECT_TRUE(attrs_are(again, vendor_row, left_field_column, 4, 0x3F));
    // Esc in the form drops it all.
    EXPECT_EQ(image(), core::default_image);
}

TEST_F(OtherRegisters, CtrlEnterAsksAndEscInTheQuestionShowsTheFormAgain) {
    // Ctrl-Enter asks from the first field, without a walk to the last. Esc answers the first
    // question and y the second, so the three waits after the first question are form, question
    // and Edit Menu.
    run(then({into_editor('o'), typed("2222"), {key::ctrl_enter, key::esc, key::ctrl_enter, key::of_char('y')},
              out_of_edit_menu}));
    const std::size_t asked = wait_with(question);
    EXPECT_FALSE(screen_has(wait_screen(asked + 1), question));
    EXPECT_EQ(wait_screen(asked + 1).text(vendor_row, left_field_column, 4), "2222");
    EXPECT_TRUE(screen_has(wait_screen(asked + 2), question));
    EXPECT_TRUE(wait_screen(asked + 2).cursor_visible());
    EXPECT_EQ(image().vendor_id, 0x2222);
    // Y: the Edit Menu again, its cursor hidden as before the form.
    EXPECT_TRUE(screen_has(wait_screen(asked + 3), "[ Edit Menu ]"));
    EXPECT_FALSE(wait_screen(asked + 3).cursor_visible());
}

TEST_F(OtherRegisters, ChecksRefuseOrAcceptWhatIsTyped) {
    // `tabs` is the number of the field counted from 0. A refused case gives the row and column of
    // its field and no `stored`; an accepted one gives `stored` and `value` and leaves the
    // position at 0.
    const struct {
        const char* what;
        int tabs;
        const char* text;
        const char* refusal;  // null: accepted
        std::function<std::uint32_t(const core::ConfigImage&)> stored;
        std::uint32_t value;
        int row, column;
    } cases[] = {
        {"vendor ffff", 0, "ffff", "0xffff is an invalid VENDOR ID", {}, 0, vendor_row, left_field_column},
        {"vendor FFFF", 0, "FFFF", "0xffff is an invalid VENDOR ID", {}, 0, vendor_row, left_field_column},
        {"device FFFF", 1, "FFFF", nullptr, [](const core::ConfigImage& i) { return i.device_id; }, 0xFFFF, 0, 0},
        {"latency 08", 6, "08", nullptr, [](const core::ConfigImage& i) { return i.latency_timer; }, 0x08, 0, 0},
        {"latency f8", 6, "f8", nullptr, [](const core::ConfigImage& i) { return i.latency_timer; }, 0xF8, 0, 0},
        {"latency 0C", 6, "0C", "Latency Timer must be a multiple of 8", {}, 0, 11, right_field_column},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t first = wait_count();
        if (c.refusal) {
            // The check comes when Tab tries to leave the field. Space closes the error box and
            // Esc then abandons the form.
            run(then({into_editor('o'), times(c.tabs, key::tab), typed(c.text), {key::tab, key::space, key::esc},
                      out_of_edit_menu}));
            // Searching from `first` matters because the two vendor cases share one message, and
            // the earlier case's box is still among the recorded waits.
            const std::size_t refused = wait_with(c.refusal, first);
            ASSERT_LT(refused, wait_count());
            EXPECT_TRUE(screen_has(wait_screen(refused), "[ Error ]"));
            // The cursor stays in the field, which starts afresh.
            const screen::TextScreen& after = wait_screen(refused + 1);
            // Two cells are enough for both widths in the table: four digits for the vendor ID,
            // two for the latency timer.
            EXPECT_TRUE(attrs_are(after, c.row, c.column, 2, 0x3F));
            EXPECT_EQ(after.cursor_row(), c.row);
            // The last case comes after cases that stored something, so this relies on a run
            // starting from the default image again.
            EXPECT_EQ(image(), core::default_image);
        } else {
            run(then({into_editor('o'), times(c.tabs, key::tab), typed(c.text), {key::f10}, out_of_edit_menu}));
            EXPECT_EQ(c.stored(image()), c.value);
            // The search starts past the Edit Menu that led to the form. For the device ID, 1 Tab,
            // 4 digits and F10 give first + 2 + 1 + 4 + 1 = first + 8: the menu follows F10
            // directly.
            EXPECT_EQ(wait_with("[ Edit Menu ]", first + 2), first + 2 + c.tabs + std::strlen(c.text) + 1);
        }
    }
}

TEST_F(OtherRegisters, AnotherClassResetsTheSubClassAndTheSameClassKeepsIt) {
    // After 80 is typed and left with Tab, two Ups go back to the class, where the same 01 is
    // typed again. The reset must depend on the class changing, not on its being typed.
    run(then({into_editor('o'), times(3, key::tab), typed("01"), {key::tab}, typed("80"), {key::tab, key::up, key::up},
              typed("01"), {key::tab, key::f10}, out_of_edit_menu}));
    const screen::TextScreen& reset = wait_screen(8);
    EXPECT_EQ(reset.text(class_row, name_column, 23), "Mass Storage Controller");
    EXPECT_EQ(reset.text(subclass_row, left_field_column, 2), "00");
    // The blanks fill the name out to 29 characters, the length of this class's longest, "Other
    // Mass Storage Controller".
    EXPECT_EQ(reset.text(subclass_row, name_column, 29), "SCSI Controller              ");
    const screen::TextScreen& chosen = wait_screen(11);
    EXPECT_EQ(chosen.text(subclass_row, name_column, 29), "Other Mass Storage Controller");
    const screen::TextScreen& kept = wait_screen(16);
    EXPECT_EQ(kept.text(subclass_row, left_field_column, 2), "80");
    EXPECT_FALSE(any_wait_with("[ Error ]"));
    EXPECT_EQ(image().base_class, 0x01);
    EXPECT_EQ(image().subclass, 0x80);
}

TEST_F(OtherRegisters, SubClass80IsRefusedUnderClass00) {
    // 80 is refused under class 00 though class 01 accepts it, so the sub-class is checked against
    // the class now in the form. 01 is then accepted, and the change to class 02 resets it.
    run(then({into_editor('o'), times(3, key::tab), typed("00"), {key::tab}, typed("80"), {key::tab, key::space},
              typed("01"), {key::tab, key::up, key::up}, typed("02"), {key::tab, key::esc}, out_of_edit_menu}));
    const std::size_t refused = wait_with("Invalid Sub-Class Code");
    ASSERT_LT(refused, wait_count());
    // From the box, Space, two digits and Tab are four keys, so the name is read after 01 was
    // accepted.
    EXPECT_EQ(wait_screen(refused + 4).text(subclass_row, name_column, 30), "VGA-compatible Device         ");
    // The last wait inside the form: Esc is pressed here, and the two waits after it belong to the
    // menus.
    const screen::TextScreen& other = wait_screen(wait_count() - 3);
    EXPECT_EQ(other.text(subclass_row, left_field_column, 2), "00");
    EXPECT_EQ(other.text(subclass_row, name_column, 29), "Ethernet Controller          ");
    EXPECT_EQ(image(), core::default_image);
}

TEST_F(OtherRegisters, ExpansionRomFromItsListCompletesTheForm) {
    // Up on the first field wraps to the last, the ROM address. The second 'o' opens the form
    // again to show what was stored.
    run(then({into_editor('o'), {key::up, key::f5, key::down, key::enter, key::of_char('y')},
              {key::of_char('o'), key::esc}, out_of_edit_menu}));
    ASSERT_EQ(wait_count(), 11u);
    EXPECT_EQ(wait_screen(3).text(20, 17, 27), "Press F5 for selection list");
    const screen::TextScreen& list = wait_screen(4);
    EXPECT_TRUE(box_at(list, 10, 32, 18, 62));
    EXPECT_TRUE(screen_has(list, "[ Choose Expansion ROM Size ]"));
    EXPECT_EQ(list.text(11, 34, 15), "None - Disabled");
    EXPECT_TRUE(attrs_are(list, 11, 34, 15, 0x17));  // the bar on the ROM size in force
    EXPECT_TRUE(attrs_are(list, 12, 34, 22, 0x71));
    EXPECT_EQ(list.text(20, 17, 27), std::string(27, ' '));
    // The choice is typed in upper case, and its Enter ends the form.
    const screen::TextScreen& asked = wait_screen(6);
    EXPECT_TRUE(screen_has(asked, question));
    EXPECT_EQ(asked.text(rom_row, left_field_column, 31), "FFFFF801 2K bytes  (512 DWORDS)");
    // Bit 0 enables the ROM and the rest is the size mask: 100000000h - FFFFF800h = 800h, which is
    // 2048 bytes or 512 double words.
    EXPECT_EQ(image().expansion_rom, 0xFFFFF801u);
    // Shown again from the image: lower case.
    EXPECT_EQ(wait_screen(8).text(rom_row, left_field_column, 8), "fffff801");
}

TEST_F(OtherRegisters, F5DoesNothingInAFieldWithoutAList) {
    run(then({into_editor('o'), {key::f5, key::tab, key::f5, key::esc}, out_of_edit_menu}));
    // Each F5 uses up a wait like any other key, so eight waits show that no list or box opened to
    // swallow the keys after it.
    ASSERT_EQ(wait_count(), 8u);
    EXPECT_TRUE(same_cells(wait_screen(3), wait_screen(2)));
    EXPECT_TRUE(same_cells(wait_screen(5), wait_screen(4)));
}

TEST_F(OtherRegisters, PinListSitsInsideTheScreensRightEdge) {
    run(then({into_editor('o'), times(10, key::tab), {key::f5, key::down, key::enter, key::tab, key::f10},
              out_of_edit_menu}));
    const screen::TextScreen& list = wait_screen(13);
    // Placed from the field at columns 60 to 85, moved left to end at 77.
    EXPECT_TRUE(box_at(list, 16, 52, 19, 77));
    EXPECT_TRUE(screen_has(list, "[ Choose Interrupt Pin ]"));
    // The hint of a right-hand field starts at column 46, and the list covers it from 52 on. These
    // six cells would still show the start of the hint if it were not cleared before the list
    // opens.
    EXPECT_EQ(list.text(16, 46, 6), std::string(6, ' '));  // the hint, blanked first
    EXPECT_TRUE(screen_has(list, "INTA#"));
    EXPECT_EQ(wait_screen(16).text(pin_row, right_field_column, 7), "2 INTB#");
    EXPECT_EQ(image().interrupt_pin, 2);
}

TEST_F(OtherRegisters, ClassListChoosesItemsWithCtrlLetters) {
    // Ctrl-C both finds and accepts the item: no Enter follows, and the next wait is the form
    // again.
    run(then({into_editor('o'), times(3, key::tab), {key::f5, key::ctrl('c'), key::tab, key::f10}, out_of_edit_menu}));
    const screen::TextScreen& list = wait_screen(6);
    EXPECT_TRUE(box_at(list, 8, 32, 17, 76));
    EXPECT_TRUE(screen_has(list, "[ Choose Class Code ]"));
    EXPECT_EQ(list.text(9, 34, 30), "Early, pre-2.0 PCI Spec Device");
    EXPECT_TRUE(attrs_are(list, 18, 34, 45, 0x07));  // shadow
    // The form's cursor shows again after the list.
    EXPECT_TRUE(wait_screen(7).cursor_visible());
    EXPECT_EQ(wait_screen(8).text(class_row, name_column, 18), "Display Controller");
    EXPECT_EQ(image().base_class, 0x03);
    // A class taken from the list sets the sub-class to 00, as a typed one does.
    EXPECT_EQ(image().subclass, 0x00);
}

TEST_F(OtherRegisters, SubClassListFitsItsClassAndChoosesByFirstLetter) {
    // P alone chooses, without Enter. The Tab after it moves off the sub-class, and F10 stores
    // both codes.
    run(then({into_editor('o'), times(3, key::tab), typed("06"), {key::tab, key::f5, key::of_char('p'), key::tab,
              key::f10}, out_of_edit_menu}));
    const screen::TextScreen& list = wait_screen(9);
    // Seven names of 29 characters: rows 10 to 18, columns 32 to 62.
    EXPECT_TRUE(box_at(list, 10, 32, 18, 62));
    EXPECT_TRUE(screen_has(list, "[ Choose Sub-Class Code ]"));
    EXPECT_EQ(list.text(17, 33, 29), "Other Bridge Type            ");
    // Row 12 is the second name in the list, sub-class 01, the one that P picks.
    EXPECT_EQ(list.at(12, 33), (screen::Cell{'P', 0x7F, true}));  // its letter in the list's hot colour, marked
    EXPECT_EQ(wait_screen(11).text(subclass_row, left_field_column, 17), "01 PCI/ISA Bridge");
    EXPECT_EQ(image().base_class, 0x06);
    EXPECT_EQ(image().subclass, 0x01);
}

TEST_F(OtherRegisters, BlankedFieldKeepsTheImagesValue) {
    // The Space empties the vendor field, and Tab may leave it empty. The old value has to stay,
    // where reading the blank as a number would store 0.
    run(then({into_editor('o'), {key::space, key::tab}, typed("4321"), {key::f10}, out_of_edit_menu}));
    EXPECT_EQ(image().vendor_id, settings::maker_vendor_id);
    EXPECT_EQ(image().device_id, 0x4321);
}

// Calls the editor directly instead of going through the menus, so a test can put values into
// state.ConfigImage beforehand. There are no menu keys here: wait 0 is the form, and wait n
// follows n keys.
class OtherRegistersOnItsOwn : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Comes after the base SetUp, which has to have prepared the fixture first.
        fresh_kit();
    }
};

TEST_F(OtherRegistersOnItsOwn, PinAboveFourShowsBlankAndIsRefusedUntilOneFromZeroToFour) {
    state.ConfigImage.interrupt_pin = 0x17;
    // Ten Tabs reach the pin field. The eleventh tries to leave it with nothing typed and is
    // refused; only after Space closes the box and 3 is typed can F10 store.
    keys(then({times(10, key::tab), {key::tab, key::space}, typed("3"), {key::f10}}));
    ASSERT_EQ(run_program(edit_other_registers), -1);
    const screen::TextScreen& pin = wait_screen(10);
    // 17h is above 4 and has no name, so both the digit and the name's cells are blank.
    EXPECT_EQ(pin.text(pin_row, right_field_column, 8), "        ");
    EXPECT_TRUE(attrs_are(pin, pin_row, right_field_column, 1, 0x3F));
    EXPECT_TRUE(screen_has(wait_screen(11), "Invalid Interrupt Pin"));
    EXPECT_EQ(state.ConfigImage.interrupt_pin, 3);
}

// A refused pin never becomes the pin being edited: the list opens on the
// pin last accepted, Esc there puts that one back, and its name stays.
TEST_F(OtherRegistersOnItsOwn, ARefusedPinLeavesThePinLastAccepted) {
    state.ConfigImage.interrupt_pin = 2;
    // Tab brings the refusal of 7, Space closes the box, F5 opens the list, Esc leaves it, and F10
    // accepts the form.
    keys(then({times(10, key::tab), typed("7"), {key::tab, key::space, key::f5, key::esc, key::f10}}));
    ASSERT_EQ(run_program(edit_other_registers), -1);
    const std::size_t list = wait_with("[ Choose Interrupt Pin ]");
    ASSERT_LT(list + 1, wait_count());
    const screen::TextScreen& open = wait_screen(list);
    EXPECT_TRUE(screen_has(wait_screen(list - 1), "Invalid Interrupt Pin") ||
                screen_has(wait_screen(list - 2), "Invalid Interrupt Pin"));
    // The bar is on INTB#, the third of the names.
    bool bar_on_intb = false;
    for (int row = 0; row < screen::rows; ++row) {
        // The offset in the row's text serves as the screen column, since the text has one
        // character for each cell. The colour is what tells the bar's row from another that shows
        // the name.
        const std::string text = open.row_text(row);
        const auto at = text.find("INTB#");
        if (at != std::string::npos && open.at(row, static_cast<int>(at)).attr == colour_list_bar) bar_on_intb = true;
    }
    EXPECT_TRUE(bar_on_intb) << open.dump();
    const screen::TextScreen& after = wait_screen(list + 1);
    EXPECT_EQ(after.text(pin_row, right_field_column, 1), "2");
    EXPECT_EQ(after.text(pin_row, right_field_column + 2, 5), "INTB#");
    // F10 stores the pin that Esc put back; the refused 7 must not reach the image.
    EXPECT_EQ(state.ConfigImage.interrupt_pin, 2);
}

}  // namespace
}  // namespace builder::testing
