/*
 * Checks the console functions that the diagnostic screens are built on: hex output, hex entry,
 * key reading, cursor placement and program exit. Output goes to the screen held in the global
 * state, which SetUp binds to a headless display with queued keys, and the display receives a copy
 * only at certain moments, such as a key wait after something was drawn. The tests therefore read
 * either the console's own screen or the last one presented.
 */
#include "diag/console.h"

#include <gtest/gtest.h>

#include "diag/state.h"
#include "screen/headless_display.h"
#include "screen/keys.h"
#include "testing/program_run.h"
#include "unused_machine.h"

namespace diag {
namespace {

namespace key = screen::key;

class Console : public ::testing::Test {
protected:
    // The console functions take no display argument and work on global state, so it is bound anew
    // to this test's own objects.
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
    // Six digits show the upper 24 bits and drop the lowest byte: FEDCBA98h prints as FEDCBA.
    print_hex6(0x3C000000);
    put_char(' ');
    print_hex8(0x3C000000);
    put_char(' ');
    print_hex6(0xFEDCBA98);
    EXPECT_EQ(text(0, 0, 34), "0A 00BC 3C0000 3C000000 FEDCBA    ");
}

TEST_F(Console, HexEntryTakesDigitsUpToItsCountThenWaitsForEnter) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;  // Enter follows
        int max_digits;
        std::uint32_t value;
        int digits;
        std::string echo;  // with the first cell after it
    } cases[] = {
        {"lower-case echo, \"g\" and digits past the count ignored", key::of_text("1Ag2b5"), 4, 0x1A2B, 4, "1a2b "},
        {"Enter alone", {}, 2, 0, 0, " "},
        {"eight digits fill 32 bits", key::of_text("FfFfFfFf9"), 8, 0xFFFFFFFF, 8, "ffffffff "},
        // F7 and Alt-B carry the scan codes 41h ("A") and 30h ("0"), and
        // Backspace and Esc take nothing back.
        {"keys without characters", {key::of_char('1'), key::f7, key::alt('b'), key::backspace, key::esc,
                                     key::of_char('2')}, 4, 0x12, 2, "12 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state(display, machine);
        display.add_keys(c.keys);
        // Without a closing Enter the entry would still be waiting, as reaching the digit count
        // does not end it.
        display.add_key(key::enter);
        const HexEntry entry = read_hex_entry(c.max_digits);
        EXPECT_EQ(entry.value, c.value);
        EXPECT_EQ(entry.digits, c.digits);
        EXPECT_EQ(text(0, 0, static_cast<int>(c.echo.size())), c.echo);
        // Only accepted digits move the cursor, so its column equals the digit count.
        EXPECT_EQ(get_cursor(), (CursorPosition{0, c.digits}));
        EXPECT_EQ(display.keys_left(), 0u);
    }
}

TEST_F(Console, ExtendedKeyArrivesAsZeroThenItsScanCode) {
    display.add_keys({key::up, key::of_char('x')});
    EXPECT_EQ(wait_key(), 0x00);
    EXPECT_EQ(wait_key(), 0x48);
    // The third read shows that the extended key took exactly two calls and left nothing behind.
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
    // Moving the cursor alone counts as drawing, so the next wait presents the screen again.
    set_cursor(3, 4);
    wait_key();
    EXPECT_EQ(display.presents(), 2u);
    EXPECT_EQ(display.last().cursor_row(), 3);
    EXPECT_EQ(display.last().cursor_col(), 4);
}

TEST_F(Console, SetColumnCountsFromOneAndKeepsTheRow) {
    put_text("\x1b[6;3Habc");
    // The escape sequence set row 6, counted from 1, which is row 5 here. Column 41 becomes index
    // 40, and writing the "X" moves the cursor on to 41.
    set_column(41);
    put_char('X');
    EXPECT_EQ(text(5, 40, 1), "X");
    EXPECT_EQ(get_cursor(), (CursorPosition{5, 41}));
}

TEST_F(Console, ExitProgramShowsTheLastScreenAndEndsWithStatusOne) {
    put_text("bye");
    EXPECT_EQ(test_support::run_program(exit_program), 1);
    EXPECT_EQ(display.last().text(0, 0, 3), "bye");
}

}  // namespace
}  // namespace diag
