#include "diag/console.h"

#include <gtest/gtest.h>

#include "diag/state.h"
#include "screen/headless_display.h"
#include "screen/keys.h"
#include "screen/program_exit.h"
#include "unused_machine.h"

namespace diag {
namespace {

namespace key = screen::key;

class Console : public ::testing::Test {
protected:
    void SetUp() override { reset_state(display, machine); }
    std::string text(int row, int col, int count) const { return state.console.screen().text(row, col, count); }

    screen::HeadlessDisplay display;
    testing::UnusedMachine machine;
};

TEST_F(Console, HexOutputIsUpperCaseWithFixedWidth) {
    print_hex2(0x0A);
    put_char(' ');
    print_hex4(0x00BC);
    put_char(' ');
    print_hex6(0x3C000000);
    put_char(' ');
    print_hex8(0x3C000000);
    put_char(' ');
    print_hex6(0xFEDCBA98);
    EXPECT_EQ(text(0, 0, 34), "0A 00BC 3C0000 3C000000 FEDCBA    ");
}

TEST_F(Console, HexEntryEchoesInLowerCaseAndStopsAtItsDigitCount) {
    display.add_text("1Ag2b5");
    display.add_key(key::enter);
    const HexEntry entry = read_hex_entry(4);
    EXPECT_EQ(entry.value, 0x1A2Bu);
    EXPECT_EQ(entry.digits, 4);
    EXPECT_EQ(text(0, 0, 5), "1a2b ");
    EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(Console, HexEntryOfEnterAloneIsZeroDigits) {
    display.add_key(key::enter);
    const HexEntry entry = read_hex_entry(2);
    EXPECT_EQ(entry.value, 0u);
    EXPECT_EQ(entry.digits, 0);
    EXPECT_EQ(get_cursor(), (CursorPosition{0, 0}));
}

TEST_F(Console, HexEntryOfEightDigitsFillsThirtyTwoBits) {
    display.add_text("FfFfFfFf9");
    display.add_key(key::enter);
    const HexEntry entry = read_hex_entry(8);
    EXPECT_EQ(entry.value, 0xFFFFFFFFu);
    EXPECT_EQ(entry.digits, 8);
    EXPECT_EQ(text(0, 0, 9), "ffffffff ");
}

TEST_F(Console, HexEntryIgnoresKeysWithoutCharacters) {
    // F7 and Alt-B carry the scan codes 41h ("A") and 30h ("0"), and
    // Backspace and Esc take nothing back.
    display.add_keys({key::of_char('1'), key::f7, key::alt('b'), key::backspace, key::esc, key::of_char('2'),
                      key::enter});
    const HexEntry entry = read_hex_entry(4);
    EXPECT_EQ(entry.value, 0x12u);
    EXPECT_EQ(entry.digits, 2);
    EXPECT_EQ(text(0, 0, 3), "12 ");
}

TEST_F(Console, ExtendedKeyArrivesAsZeroThenItsScanCode) {
    display.add_keys({key::up, key::of_char('x')});
    EXPECT_EQ(wait_key(), 0x00);
    EXPECT_EQ(wait_key(), 0x48);
    EXPECT_EQ(wait_key(), 'x');
}

TEST_F(Console, ScanKeyGivesTheWholeCode) {
    display.add_keys({key::f1, key::esc});
    EXPECT_EQ(read_scan_key(), key::f1);
    EXPECT_EQ(read_scan_key(), key::esc);
}

TEST_F(Console, DisplaySeesTheScreenBeforeAKeyWaitOnlyWhenSomethingWasDrawn) {
    display.add_keys({key::of_char('a'), key::of_char('b'), key::of_char('c')});
    put_text("hello");
    wait_key();
    EXPECT_EQ(display.presents(), 1u);
    EXPECT_EQ(display.last().text(0, 0, 5), "hello");
    wait_key();
    EXPECT_EQ(display.presents(), 1u);
    set_cursor(3, 4);
    wait_key();
    EXPECT_EQ(display.presents(), 2u);
    EXPECT_EQ(display.last().cursor_row(), 3);
    EXPECT_EQ(display.last().cursor_col(), 4);
}

TEST_F(Console, SetColumnCountsFromOneAndKeepsTheRow) {
    put_text("\x1b[6;3Habc");
    set_column(41);
    put_char('X');
    EXPECT_EQ(text(5, 40, 1), "X");
    EXPECT_EQ(get_cursor(), (CursorPosition{5, 41}));
}

TEST_F(Console, ExitProgramShowsTheLastScreenAndEndsWithStatusOne) {
    put_text("bye");
    int status = -1;
    try {
        exit_program();
    } catch (const screen::ProgramExit& end) {
        status = end.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(display.last().text(0, 0, 3), "bye");
}

}  // namespace
}  // namespace diag
