/*
 * Drives input forms from definition to result on a headless display and checks return codes,
 * caller buffers, end keys and recorded screens. The fixture opens a window and begins a form; a
 * test then defines fields, queues its keys and only then calls form_run, which reads them. Fields
 * are numbered from 0 in order of definition, and field_callbacks applies to the field defined
 * last. The form is state inside the kit, and a run uses it up, so another run needs form_begin
 * and the fields again. form_run gives 0 on acceptance, 1 on Esc and -1 on an error.
 */
#include <string>
#include <vector>

#include "kit/form.h"
#include "kit/help/help_category.h"
#include "kit/hot_keys.h"
#include "kit/video.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "screen/keys.h"

using namespace kit;
using kit_test::KitTest;
namespace key = screen::key;

namespace {

// Attribute bytes, with the background in the high four bits. They differ, so the attribute of a
// cell tells whether its field was the one being edited.
constexpr std::uint8_t idle = 0x78, current = 0x3F;

// A form window at rows 1-21, columns 5-75: interior row r is screen row
// 2 + r, interior column c screen column 6 + c.
class FormTest : public KitTest {
protected:
    // The window has to be open before form_begin, which otherwise reports no_active_window. Tests
    // start with an empty form already begun and can define fields at once.
    void SetUp() override {
        KitTest::SetUp();
        ASSERT_NE(open_window(1, 5, 21, 75, box_single, 0x1B, 0x1B), 0);
        ASSERT_EQ(form_begin(idle, current), 0);
    }
    void type(std::string_view text) {
        // Only queues the characters; nothing reaches a field until form_run reads them, so a test
        // can line up its whole input beforehand.
        for (std::uint16_t k : key::of_text(text)) display.add_key(k);
    }
    // The text of a field on the screen as it stood at a key wait.
    std::string shown(std::size_t wait, int row, int column, int width) const {
        // Works only if record_key_waits(true) came before the run. The frame takes one row and
        // one column, so interior (1, 25) is read at screen (3, 31).
        return display.key_wait_screens().at(wait).text(2 + row, 6 + column, width);
    }
    std::string last_shown(int row, int column, int width) const {
        // The last screen shows the effect of the keys before the final one, not of the final key
        // itself. With no wait recorded, size() - 1 wraps to a huge index, which at() refuses.
        return shown(display.key_wait_screens().size() - 1, row, column, width);
    }
};

// The form_key routine of the editing forms: F10 accepts, F5 runs a list.
FormKeyRoutine key_routine(std::function<void()> on_f5 = {}) {
    // on_f5 is captured by copy because the routine is called after this function has returned.
    // The routine reads the key itself and returns it even when it sets accept, since the form
    // still needs it as the end key. An empty on_f5 is tested for because calling an empty
    // std::function throws.
    return [on_f5](bool& accept) {
        const std::uint16_t k = read_key();
        if (k == key::f5 && on_f5) on_f5();
        if (k == key::f10) accept = true;
        return k;
    };
}

// One mask and the keys tried on it. The shown text covers the whole field, so its length is the
// number of positions and its trailing blanks count.
struct MaskCase {
    const char* mask;
    char type;
    const char* typed;
    const char* shown;
};

// A refused key leaves the cursor where it is, so the next key is tried on the same position. With
// "H9Y<ab>F", H refuses both z, then 1, the point and Y fill three positions, the set refuses the
// star, and a and q complete "1.Yaq". A set in angle brackets is one position, so "<BHbh>" yields
// a single character. Once the field is full, more keys change nothing: of "021 1" the 2 is
// refused and the last 1 finds no room.
TEST_F(FormTest, EachMaskTakesItsOwnKeysAndABlank) {
    const std::vector<MaskCase> cases = {
        {"HHHHH", field_plain, "1aG-F", "1aF  "},
        {"HHHHH", field_upper, "ab cz", "AB C "},
        {"99999", field_plain, "1+x.-", "1+.- "},
        {"99999", field_plain, "9a 0e", "9 0  "},
        {"YYYYY", field_plain, "yNxn Q", "yNn  "},
        {"YYY", field_upper, "yna", "YN "},
        {"FFFFFFFFFFFFFFFFFFFF", field_plain, "*?;,=+<>|[]\"a b/c.HEX", "a b/c.HEX           "},
        {"<01><01><01>", field_plain, "021 1", "01 "},
        {"<BHbh>", field_upper, "xbh", "B"},
        {"<BHbh>", field_plain, "xb", "b"},
        {"H9Y<ab>F", field_plain, "zz1.Y*aq", "1.Yaq"},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " typing " + c.typed);
        display.record_key_waits(true);
        std::string buffer;
        // The run of the previous case used up its form, so each case begins its own. The first
        // time round this replaces the empty form from SetUp.
        ASSERT_EQ(form_begin(idle, current), 0);
        ASSERT_EQ(form_field(0, 0, buffer, c.mask, c.type, start_at_first), 0);
        type(c.typed);
        // Esc goes last because the wait for it is the first screen on which all the typed keys
        // have acted. It also ends the run without filling the buffer, which therefore stays empty
        // below.
        keys({key::esc});
        EXPECT_EQ(form_run(), 1);
        const std::string expected = c.shown;
        EXPECT_EQ(last_shown(0, 0, static_cast<int>(expected.size())), expected);
        EXPECT_EQ(buffer, "");
        display.record_key_waits(false);
        // A fresh display keeps the screens of this case out of the next one, where last_shown
        // must find only its own.
        display = screen::HeadlessDisplay{};
    }
}

TEST_F(FormTest, AcceptedTextsFillTheBuffersAtTheFieldsWidth) {
    std::string vendor = "4B4C", name = "NVRAM.HEX", flag = "Y";
    ASSERT_EQ(form_field(1, 25, vendor, "HHHH", field_upper, start_after_text), 0);
    ASSERT_EQ(form_field(3, 25, name, std::string(12, 'F'), field_plain, start_after_text), 0);
    ASSERT_EQ(form_field(5, 25, flag, "Y", field_upper, start_after_text), 0);
    // The 1 replaces "4B4C", the second Tab passes over the file name unchanged, field_upper turns
    // n into N, and Enter on the last field accepts.
    type("1234\t\tn\r");
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(kit_error(), 0);
    EXPECT_EQ(vendor, "1234");
    // Nine characters in twelve positions: the accepted text comes back padded with three blanks,
    // even though the field was not edited.
    EXPECT_EQ(name, "NVRAM.HEX   ");
    EXPECT_EQ(flag, "N");
}

TEST_F(FormTest, StartModeTwoShowsTheValueAndTheFirstKeyReplacesIt) {
    display.record_key_waits(true);
    std::string a = "4B4C", b = "12", c = "AB";
    ASSERT_EQ(form_field(1, 25, a, "HHHH", field_upper, start_after_text), 0);
    ASSERT_EQ(form_field(3, 25, b, "FFFF", field_upper, start_after_text), 0);
    ASSERT_EQ(form_field(5, 25, c, "FFFF", field_plain, start_at_first), 0);
    // A key the mask refuses does not clear the value; the first it takes
    // replaces all of it, and later keys type on.
    type("g12ab\t");
    // After a move the value is edited, not replaced.
    keys({key::left});
    // Left has put the cursor on the 2 of "12", so the 9 overwrites it and leaves "19".
    type("9\t");
    // Start mode 0: the cursor on the first position, typing over.
    type("x");
    keys({key::ctrl_enter});
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(a, "12AB");
    EXPECT_EQ(b, "19  ");
    EXPECT_EQ(c, "xB  ");
    const auto& waits = display.key_wait_screens();
    // One wait for each key: six for "g12ab" and Tab, one for Left, two for "9" and Tab, one for x
    // and one for Ctrl-Enter. Counting from 0, wait n shows the screen before key n acts.
    ASSERT_EQ(waits.size(), 11u);
    EXPECT_EQ(shown(0, 1, 25, 4), "4B4C");
    EXPECT_EQ(waits[0].cursor_row(), 3);
    // After a full field the cursor rests one column past its fourth position.
    EXPECT_EQ(waits[0].cursor_col(), 6 + 25 + 4);
    EXPECT_EQ(shown(1, 1, 25, 4), "4B4C");  // after "g"
    EXPECT_EQ(shown(2, 1, 25, 4), "1   ");
    EXPECT_EQ(waits[6].cursor_col(), 6 + 25 + 2);  // in the second field, after "12"
    EXPECT_EQ(waits[9].cursor_col(), 6 + 25);      // third field, start mode 0
}

// Keys applied to "ABCD" with the cursor starting on the A, and the full-width text expected once
// the form is accepted.
struct EditCase {
    std::vector<std::uint16_t> keys;
    const char* result;
};

// Deleting closes the gap and brings in a blank at the right: Right and Del take out the B and
// give "ACD ". At the edges nothing happens: Backspace and Left on the first position leave the
// text alone, and a z typed past the last one is dropped. End goes behind the last character that
// is not blank, so after two Backspaces the ! lands in the third position and gives "AB! ".
TEST_F(FormTest, EditingKeysWorkWithinTheField) {
    const std::vector<EditCase> cases = {
        {{key::end, key::backspace}, "ABC "},
        {{key::right, key::del}, "ACD "},
        {{key::right, key::right, key::left, key::of_char('x')}, "AxCD"},
        {{key::right, key::right, key::home, key::of_char('q')}, "qBCD"},
        {{key::end, key::right, key::right, key::of_char('z')}, "ABCD"},
        {{key::backspace, key::left, key::del, key::del}, "CD  "},
        {{key::end, key::backspace, key::backspace, key::end, key::of_char('!')}, "AB! "},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.result);
        std::string buffer = "ABCD";
        ASSERT_EQ(form_begin(idle, current), 0);
        ASSERT_EQ(form_field(0, 0, buffer, "FFFF", field_plain, start_at_first), 0);
        keys(c.keys);
        keys({key::enter});
        EXPECT_EQ(form_run(), 0);
        EXPECT_EQ(buffer, c.result);
    }
}

// H takes a blank while typing, but leaving the field applies the mask to the whole text, and then
// blanks pass only if the field holds nothing else.
TEST_F(FormTest, APartlyFilledFieldFailsItsMaskButAnAllBlankOnePasses) {
    std::string hex = "", other = "AB";
    ASSERT_EQ(form_field(0, 0, hex, "HHHH", field_plain, start_after_text), 0);
    ASSERT_EQ(form_field(2, 0, other, "HH", field_plain, start_after_text), 0);
    const unsigned beeps_before = scr().beeps();
    // "12" leaves two blanks that "H" does not take: the cursor stays, on
    // the first of them, so typing goes on there.
    type("12\t34\t");
    // Blanked entirely, a field passes.
    keys({key::backspace, key::backspace, key::enter});
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(hex, "1234");
    EXPECT_EQ(other, "  ");
    // One beep, for the Tab refused after "12". The count is compared with its value before the
    // run, so earlier beeps do not matter.
    EXPECT_EQ(scr().beeps(), beeps_before + 1);
}

TEST_F(FormTest, ARefusingCheckKeepsTheCursorInTheFieldAndEscLeavesTheBuffersAlone) {
    display.record_key_waits(true);
    std::string vendor = "4B4C", device = "7200";
    std::vector<std::string> checked;
    // The check sees the text after field_upper has acted, so typed ffff arrives as "FFFF".
    // Returning 1 refuses the text and 0 lets it pass.
    const auto check_vendor_id = [&checked](const std::string& text) {
        checked.push_back(text);
        return text == "FFFF" ? 1 : 0;
    };
    ASSERT_EQ(form_field(1, 25, vendor, "HHHH", field_upper, start_after_text, check_vendor_id, 8), 0);
    // The empty braces stand for no check; they are needed to reach the last argument, the field's
    // help category.
    ASSERT_EQ(form_field(1, 54, device, "HHHH", field_upper, start_after_text, {}, 9), 0);
    // FFFF is refused on Tab, on Enter and on Ctrl-Enter alike; the field
    // starts afresh, so the next value replaces it.
    type("ffff\tffff\r");
    keys({key::ctrl_enter});
    type("1234\tabcd");
    keys({key::esc});
    EXPECT_EQ(form_run(), 1);
    EXPECT_EQ(kit_error(), err::escape);
    // "1234" had passed its check and the cursor had moved on, yet the old value stays: buffers
    // are filled when the form is accepted, not when a field is left.
    EXPECT_EQ(vendor, "4B4C");
    EXPECT_EQ(device, "7200");
    // The third "FFFF" comes from Ctrl-Enter, which checks the text again although nothing was
    // typed since the refusal.
    EXPECT_EQ(checked, (std::vector<std::string>{"FFFF", "FFFF", "FFFF", "1234"}));
    const auto& waits = display.key_wait_screens();
    // Just after the refusal the cursor is in the vendor field after "FFFF".
    EXPECT_EQ(waits[5].cursor_row(), 3);
    // Waits 0 to 3 are for the four f and wait 4 for the Tab, so wait 5 is the first after the
    // refusal.
    EXPECT_EQ(waits[5].cursor_col(), 6 + 25 + 4);
    EXPECT_EQ(shown(waits.size() - 1, 1, 54, 4), "ABCD");
}

TEST_F(FormTest, FTenThroughTheKeyRoutineAcceptsAtOnceAfterTheCurrentFieldsCheck) {
    std::string vendor = "4B4C", device = "7200";
    std::uint16_t end_key = 0;
    ASSERT_EQ(form_field(1, 25, vendor, "HHHH", field_upper, start_after_text,
                         [](const std::string& text) { return text == "FFFF" ? 1 : 0; }), 0);
    ASSERT_EQ(form_field(1, 54, device, "HHHH", field_upper, start_after_text), 0);
    ASSERT_EQ(form_key_handler(key_routine(), &end_key), 0);
    type("ffff");
    // Refused, because the field holds "FFFF": accept only asks for the end, and the check has the
    // last word. The run goes on and the next keys replace the text.
    keys({key::f10});
    type("abcd");
    keys({key::f10});
    EXPECT_EQ(form_run(), 0);
    // The key word of F10: scan code 0x44 in the high byte and no character in the low one.
    EXPECT_EQ(end_key, 0x4400);
    EXPECT_EQ(vendor, "ABCD");
    // The cursor never reached this field, so accepting from the first one gives back its starting
    // text.
    EXPECT_EQ(device, "7200");

    // Enter on the last field ends the form with Enter in the key word.
    ASSERT_EQ(form_begin(idle, current), 0);
    ASSERT_EQ(form_field(1, 25, vendor, "HHHH", field_upper, start_after_text), 0);
    ASSERT_EQ(form_key_handler(key_routine(), &end_key), 0);
    keys({key::enter});
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(end_key, key::enter);
}

TEST_F(FormTest, KeysQueuedByARoutineAreTypedIntoTheField) {
    // The expansion ROM list: Home, the chosen value, then Enter, which on
    // the last field accepts the form.
    std::string pin = "1", rom = "fffff801";
    std::vector<std::string> checked;
    std::uint16_t end_key = 0;
    const auto check = [&checked](const std::string& text) {
        checked.push_back(text);
        return 0;
    };
    ASSERT_EQ(form_field(13, 54, pin, "9", field_upper, start_after_text, check), 0);
    ASSERT_EQ(form_field(17, 25, rom, "HHHHHHHH", field_plain, start_after_text, check), 0);
    int lists = 0;
    // The first F5 comes in the pin field, the second in the ROM field. After Home the queued text
    // types over the old value instead of replacing it whole, so it has to cover the field: "3"
    // fills one position, "FFFF0001" all eight.
    ASSERT_EQ(form_key_handler(key_routine([&lists] {
        if (++lists == 1) {
            queue_key(key::home);
            queue_keys("3");
        } else {
            queue_key(key::home);
            queue_keys("FFFF0001");
            queue_key(key::enter);
        }
    }), &end_key), 0);
    // Keys queued by the routine are read before those still waiting on the display. If the Tab
    // came first, the 3 would land in the second field.
    keys({key::f5, key::tab, key::f5});
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(pin, "3");
    EXPECT_EQ(rom, "FFFF0001");
    EXPECT_EQ(end_key, key::enter);
    // Each check runs once, when its field is left, and already sees the queued text.
    EXPECT_EQ(checked, (std::vector<std::string>{"3", "FFFF0001"}));
    EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(FormTest, FieldsAreMovedThroughInOrderWithTheirColoursRoutinesAndHelp) {
    display.record_key_waits(true);
    std::string a = "1", b = "2", c = "3";
    std::vector<std::string> log;
    ASSERT_EQ(form_field(0, 0, a, "9", field_plain, start_after_text, {}, 12), 0);
    // The log entry "enter a 12" depends on the field's help category being current before its
    // enter routine runs.
    ASSERT_EQ(field_callbacks([&log] { log.push_back("enter a " + std::to_string(current_help_category())); },
                              [&log] { log.push_back("leave a"); }), 0);
    ASSERT_EQ(form_field(2, 0, b, "9", field_plain, start_after_text, {}, 13), 0);
    ASSERT_EQ(form_field(4, 0, c, "9", field_plain, start_after_text, {}, 14), 0);
    ASSERT_EQ(field_callbacks([&log] {
        log.push_back("enter c");
        make_help_category_current(99);  // the kit puts the field's category back
    }, [&log] { log.push_back("leave c"); }), 0);
    std::vector<int> categories;
    ASSERT_EQ(form_key_handler([&categories](bool&) {
        // Noted just before each key is read, after any enter routine has run, so the 99 set by
        // the third field's routine would show up here if it were kept.
        categories.push_back(current_help_category());
        return read_key();
    }), 0);
    // Down, Tab, Tab (round to the first), Up (round to the last), Shift-Tab,
    // Enter, Enter on the last field.
    keys({key::down, key::tab, key::tab, key::up, key::shift_tab, key::enter, key::enter});
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(categories, (std::vector<int>{12, 13, 14, 12, 14, 13, 14}));
    // The second field has no routines and leaves no entry. The final "leave c" comes from
    // accepting the form, which leaves the field like any move does.
    EXPECT_EQ(log, (std::vector<std::string>{"enter a 12", "leave a", "enter c", "leave c", "enter a 12", "leave a",
                                             "enter c", "leave c", "enter c", "leave c"}));
    const screen::TextScreen& first = display.key_wait_screens()[0];
    // Interior rows 0, 2 and 4 are screen rows 2, 4 and 6. Idle fields are drawn with their values
    // before the first key is read.
    EXPECT_EQ(first.at(2, 6).attr, current);
    EXPECT_EQ(first.at(4, 6).attr, idle);
    EXPECT_EQ(first.at(6, 6).attr, idle);
    EXPECT_EQ(first.at(4, 6).ch, '2');
    const screen::TextScreen& second = display.key_wait_screens()[1];
    EXPECT_EQ(second.at(2, 6).attr, idle);
    EXPECT_EQ(second.at(4, 6).attr, current);
}

TEST_F(FormTest, OnAMonochromeScreenTheCurrentFieldIsTheIdleOneSwapped) {
    // 0x78 and 0x3F both map to black on grey; the field being edited must
    // still stand out.
    ASSERT_EQ(set_video_option(video_monochrome), 0);
    display.record_key_waits(true);
    std::string a = "1", b = "2";
    ASSERT_EQ(form_field(0, 0, a, "9", field_plain, start_after_text), 0);
    ASSERT_EQ(form_field(2, 0, b, "9", field_plain, start_after_text), 0);
    keys({key::esc});
    EXPECT_EQ(form_run(), 1);
    const screen::TextScreen& shown_screen = display.key_wait_screens().at(0);
    // Screen row 4 holds the idle field from interior row 2; screen row 2 holds the one being
    // edited.
    EXPECT_EQ(shown_screen.at(4, 6).attr, 0x78);
    EXPECT_EQ(shown_screen.at(2, 6).attr, 0x0F);
}

TEST_F(FormTest, EscRunsTheCurrentFieldsLeaveRoutine) {
    std::string a = "1";
    bool armed = false;
    ASSERT_EQ(form_field(0, 0, a, "9", field_plain, start_after_text), 0);
    // The flag is set while the field is current, so it would still be set after the run if Esc
    // skipped the leave routine.
    ASSERT_EQ(field_callbacks([&armed] { armed = true; }, [&armed] { armed = false; }), 0);
    keys({key::esc});
    EXPECT_EQ(form_run(), 1);
    EXPECT_FALSE(armed);
}

TEST_F(FormTest, ACheckRoutineRewritesAnotherFieldsText) {
    display.record_key_waits(true);
    std::string class_code = "01", subclass = "80";
    const auto check_class = [&subclass](const std::string& text) {
        if (text != "02") return 0;
        subclass = "00";
        // Field 1 is the subclass. The result of the call doubles as the result of the check, so
        // success, 0, also lets the Tab through.
        return form_set_field_text(1, subclass);
    };
    ASSERT_EQ(form_field(5, 25, class_code, "HH", field_plain, start_after_text, check_class), 0);
    ASSERT_EQ(form_field(7, 25, subclass, "HH", field_plain, start_after_text), 0);
    EXPECT_EQ(form_field_text(1), "80");
    type("02\t");
    keys({key::enter});
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(class_code, "02");
    EXPECT_EQ(subclass, "00");
    // Waits 0 to 2 are for 0, 2 and Tab. Wait 3 is the first after the check, and the new text is
    // already on the screen.
    EXPECT_EQ(shown(3, 7, 25, 2), "00");
    // Outside a form there is no field to name.
    EXPECT_EQ(form_set_field_text(0, "1"), err::no_form);
    EXPECT_EQ(form_field_text(0), std::nullopt);
}

TEST_F(FormTest, TextsSetByARoutineShowEvenWhenItsOwnWindowWasOnTop) {
    display.record_key_waits(true);
    std::string a = "12", b = "34";
    ASSERT_EQ(form_field(0, 0, a, "FFFF", field_plain, start_after_text), 0);
    ASSERT_EQ(form_field(2, 0, b, "FFFF", field_plain, start_after_text), 0);
    ASSERT_EQ(form_key_handler([](bool&) {
        const std::uint16_t k = read_key();
        if (k == key::f5) {
            // As a list does: its window over the form while it sets texts.
            open_window(2, 6, 8, 30, box_single, 0x71, 0x71);
            // The open window covers rows 2-8 and columns 6-30, and with them both fields, so the
            // texts are set while hidden and have to be visible once it closes.
            form_set_field_text(1, "xy");
            // Six characters for four positions: the field keeps "ABCD".
            form_set_field_text(0, "ABCDEF");
            close_window();
        }
        return k;
    }), 0);
    keys({key::left, key::f5});
    type("9");
    keys({key::enter, key::enter});
    EXPECT_EQ(form_run(), 0);
    // The current field starts afresh: the first key replaces its text.
    EXPECT_EQ(a, "9   ");
    EXPECT_EQ(b, "xy  ");
    EXPECT_EQ(shown(2, 0, 0, 4), "ABCD");
    EXPECT_EQ(shown(2, 2, 0, 4), "xy  ");
}

TEST_F(FormTest, MistakesInDefiningOrRunningAFormAreReported) {
    std::string buffer = "123456";
    // Four masks are refused in turn: one with an unknown letter, one with an unclosed set, one
    // with an empty set and one with no position at all.
    EXPECT_EQ(form_field(0, 0, buffer, "HHX", field_plain, start_after_text), err::invalid_format);
    EXPECT_EQ(form_field(0, 0, buffer, "H<01", field_plain, start_after_text), err::invalid_format);
    EXPECT_EQ(form_field(0, 0, buffer, "<>", field_plain, start_after_text), err::invalid_format);
    EXPECT_EQ(form_field(0, 0, buffer, "", field_plain, start_after_text), err::invalid_format);
    EXPECT_EQ(form_field(0, 0, buffer, "HH", 'Q', start_after_text), err::invalid_format);
    EXPECT_EQ(form_field(0, 0, buffer, "HH", field_plain, 3), err::invalid_format);
    // Inside the frame, rows run from 0 to 18 and columns from 0 to 68. Three positions from
    // column 67 would need column 69.
    EXPECT_EQ(form_field(19, 0, buffer, "HH", field_plain, start_after_text), err::invalid_coordinates);
    EXPECT_EQ(form_field(0, 67, buffer, "HHH", field_plain, start_after_text), err::invalid_coordinates);
    // The refused definitions left no field behind for the routines to belong to.
    EXPECT_EQ(field_callbacks({}, {}), err::no_input_fields);
    // Even a run that fails for want of fields uses up the form, so the next one reports no_form
    // instead.
    EXPECT_EQ(form_run(), -1);
    EXPECT_EQ(kit_error(), err::no_input_fields);
    // Run once, a form is gone.
    EXPECT_EQ(form_run(), -1);
    EXPECT_EQ(kit_error(), err::no_form);
    EXPECT_EQ(form_field(0, 0, buffer, "HH", field_plain, start_after_text), err::no_form_begin);
    EXPECT_EQ(field_callbacks({}, {}), err::no_form_begin);
    EXPECT_EQ(form_key_handler({}), err::no_form_begin);

    // A buffer longer than its field is cut to it, and the field still works.
    ASSERT_EQ(form_begin(idle, current), 0);
    // Columns 66 to 68 just fit. Unlike the errors above, this one still defines the field.
    EXPECT_EQ(form_field(0, 66, buffer, "HHH", field_plain, start_after_text), err::string_too_long);
    EXPECT_EQ(form_field_text(0), "123");
    EXPECT_EQ(form_set_field_text(1, "1"), err::not_found);
    keys({key::enter});
    EXPECT_EQ(form_run(), 0);
    // Acceptance also shortens the caller's string, from six characters to three.
    EXPECT_EQ(buffer, "123");

    close_window();
    EXPECT_EQ(form_begin(idle, current), err::no_active_window);
}

TEST_F(FormTest, TheFormsWindowIsBroughtBackAfterARoutineAndItsLossEndsTheForm) {
    std::string a = "1";
    ASSERT_EQ(form_field(0, 0, a, "9", field_plain, start_after_text, [](const std::string&) {
        // A routine leaving another window on top.
        open_window(10, 10, 12, 20, box_single, 0x4F, 0x4F);
        return 0;
    }), 0);
    // Taken before the run, while the form's window is still the active one.
    const int form_window = active_window_handle();
    keys({key::enter});
    EXPECT_EQ(form_run(), 0);
    EXPECT_EQ(active_window_handle(), form_window);

    ASSERT_EQ(form_begin(idle, current), 0);
    ASSERT_EQ(form_field(0, 0, a, "9", field_plain, start_after_text, [](const std::string&) {
        // The window opened by the first check was not closed by this test, so two calls are made
        // to be sure that the form's own window goes.
        close_window();
        close_window();
        return 0;
    }), 0);
    keys({key::enter});
    EXPECT_EQ(form_run(), -1);
    EXPECT_EQ(kit_error(), err::no_active_window);
}

TEST_F(FormTest, AKitStartedAfreshForgetsAFormDefinedBefore) {
    std::string a = "1";
    ASSERT_EQ(form_field(0, 0, a, "9", field_plain, start_after_text), 0);
    init_video();
    EXPECT_EQ(form_run(), -1);
    // no_form rather than no_input_fields: the form itself is dropped, not just its field.
    EXPECT_EQ(kit_error(), err::no_form);
}

}  // namespace
