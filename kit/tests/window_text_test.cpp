/*
 * Tests text output inside the active window: flowing text with wrapping, scrolling, control
 * characters and embedded colour changes, formatted output, printing at fixed positions, and
 * clearing. Flowing output starts at the window's cursor and moves it, while the print calls take
 * a position and leave the cursor alone. Positions passed in count from the interior's top left,
 * but the checks read screen cells, so the border and the window's origin have to be added.
 */
#include "kit/window.h"
#include "kit_fixture.h"

using namespace kit;
using kit_test::KitTest;

namespace {

TEST_F(KitTest, QuitQuestionLeavesTheYInItsColourUnderTheCursor) {
    ASSERT_NE(open_window(9, 26, 13, 55, box_single, 0x6F, 0x6F), 0);
    // ESC A makes the next byte, 'n' (0x6E), the text colour, so it prints nothing and the Y
    // follows at column 51.
    ASSERT_EQ(write_text("\n    Quit, are you sure? \x1b" "AnY\b"), 0);
    EXPECT_EQ(text(11, 27, 28), "    Quit, are you sure? Y   ");
    EXPECT_EQ(cell(11, 31), (screen::Cell{'Q', 0x6F}));
    EXPECT_EQ(cell(11, 50), (screen::Cell{' ', 0x6F}));
    EXPECT_EQ(cell(11, 51), (screen::Cell{'Y', 0x6E}));
    EXPECT_EQ(scr().cursor_row(), 11);
    EXPECT_EQ(scr().cursor_col(), 51);
    EXPECT_EQ(text(10, 27, 28), std::string(28, ' '));
}

// A window of three rows of five columns at rows 2-4, columns 2-6.
class SmallWindow : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        ASSERT_NE(open_window(1, 1, 5, 7, box_single, 0x1B, 0x17), 0);
    }
    // Reads one interior row, counted from 0, across its five columns.
    std::string row(int r) const { return text(2 + r, 2, 5); }
};

TEST_F(SmallWindow, TextWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    ASSERT_EQ(write_text("abcdefghij"), 0);
    EXPECT_EQ(row(0), "abcde");
    EXPECT_EQ(row(1), "fghij");
    EXPECT_EQ(row(2), "     ");
    // A full line waits for its next character before it wraps, so a line
    // end right after it gives no empty line.
    EXPECT_EQ(scr().cursor_row(), 3);
    EXPECT_EQ(scr().cursor_col(), 6);
    // The newline leads to the last row, which klmno fills; the p then wraps and scrolls the
    // window up by one, so abcde is lost.
    ASSERT_EQ(write_text("\nklmnopq"), 0);
    EXPECT_EQ(row(0), "fghij");
    EXPECT_EQ(row(1), "klmno");
    EXPECT_EQ(row(2), "pq   ");
    // The row scrolled in is blank in the interior colour, not in the border's 0x1B.
    EXPECT_EQ(cell(4, 4), (screen::Cell{' ', 0x17}));
    ASSERT_EQ(write_text("\n\n"), 0);
    EXPECT_EQ(row(0), "pq   ");
    EXPECT_EQ(row(1), "     ");
    // The border never moves.
    EXPECT_EQ(text(1, 1, 7), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text(5, 1, 7), "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
}

TEST_F(SmallWindow, ControlCharacters) {
    const unsigned beeps = scr().beeps();
    // BEL beeps without taking a column, \b steps back so X replaces the b, and \r returns to
    // column 0 so Y replaces the a.
    ASSERT_EQ(write_text("ab\x07\bX\rY\tZ"), 0);
    EXPECT_EQ(scr().beeps(), beeps + 1);
    EXPECT_EQ(row(0), "YX   ");
    EXPECT_EQ(row(1), "Z    ");  // the tab stop at column 8 lies beyond the edge
    // Backspace stops at column 0 of its row: one step back from after the Z, and the other two do
    // nothing.
    ASSERT_EQ(write_text("\b\b\bq"), 0);
    EXPECT_EQ(row(1), "q    ");
}

TEST_F(KitTest, TabsStopEveryEightColumnsOfTheInterior) {
    ASSERT_NE(open_window(0, 10, 5, 70, box_double, 0x1B, 0x1B), 0);
    // Interior column 0 is screen column 11, so the stops at 8 and 16 fall on 19 and 27.
    ASSERT_EQ(write_text("a\tb\tc\x1b"), 0);
    EXPECT_EQ(cell(1, 11).ch, 'a');
    EXPECT_EQ(cell(1, 19).ch, 'b');
    EXPECT_EQ(cell(1, 27).ch, 'c');
    // A lone ESC is dropped; ESC "A" switches the colour for what follows.
    ASSERT_EQ(write_text("\x1b" "d\x1b" "A\x4F" "e"), 0);
    EXPECT_EQ(cell(1, 28), (screen::Cell{'d', 0x1B}));
    EXPECT_EQ(cell(1, 29), (screen::Cell{'e', 0x4F}));
    // The colour set by ESC A outlives the call that set it.
    ASSERT_EQ(write_text("f"), 0);
    EXPECT_EQ(cell(1, 30), (screen::Cell{'f', 0x4F}));
}

TEST_F(KitTest, FormattedOutputAndItsLimit) {
    ASSERT_NE(open_window(0, 0, 24, 79, box_single, 0x1B, 0x1B), 0);
    ASSERT_EQ(move_cursor_in_window(16, 5), 0);
    ASSERT_EQ(write_formatted("%2.2x %2.2x %2.2x %2.2x - %2.2Xh", 0, 0, 1, 0xff, 0x3c), 0);
    EXPECT_EQ(text(17, 6, 20), "00 00 01 ff - 3Ch   ");
    ASSERT_EQ(move_cursor_in_window(0, 0), 0);
    // Formatted output may be 255 characters long. At 78 columns a row, that fills three rows and
    // puts 21 characters on screen row 4. One character more is refused whole, with nothing
    // written.
    EXPECT_EQ(write_formatted("%s", std::string(255, 'x').c_str()), 0);
    EXPECT_EQ(cell(4, 18).ch, 'x');
    ASSERT_EQ(move_cursor_in_window(10, 0), 0);
    EXPECT_EQ(write_formatted("%s", std::string(256, 'y').c_str()), err::string_too_long);
    EXPECT_EQ(text(11, 1, 3), "   ");
}

TEST_F(KitTest, PrintingDoesNotMoveTheCursorAndCutsAtTheEdge) {
    ASSERT_NE(open_window(1, 12, 5, 67, box_single, 0x5C, 0x5C), 0);
    ASSERT_EQ(move_cursor_in_window(2, 3), 0);
    ASSERT_EQ(print_centred(0, 0x5F, "Welcome to the Keldmont Corp's"), 0);
    // The interior is 54 columns wide, so 30 characters start at (54 - 30) / 2 = 12.
    EXPECT_EQ(text(2, 13 + 12, 30), "Welcome to the Keldmont Corp's");
    EXPECT_EQ(cell(2, 25).attr, 0x5F);
    ASSERT_EQ(print_right_aligned(1, 53, 0x5B, "end"), 0);
    // The column given is that of the last character: three characters ending at 53 start at 51.
    EXPECT_EQ(text(3, 13 + 51, 3), "end");
    ASSERT_EQ(print_at(2, 50, 0x5B, "abc"), 0);
    EXPECT_EQ(text(4, 63, 3), "abc");
    EXPECT_EQ(print_at(2, 52, 0x5B, "wxyz"), err::string_too_long);
    // Text that is too long is cut at the interior's edge, the rest is still printed, and the
    // border character at column 67 survives.
    EXPECT_EQ(text(4, 65, 3), "wx\xB3");
    EXPECT_EQ(print_right_aligned(0, 2, 0x5B, "12345"), err::string_too_long);
    // Right-aligned text loses its beginning instead, so 12345 ending at column 2 leaves 345.
    EXPECT_EQ(text(2, 13, 3), "345");
    EXPECT_EQ(print_centred(1, 0x5B, std::string(60, '-')), err::string_too_long);
    EXPECT_EQ(cell(3, 12).ch, 0xB3);
    EXPECT_EQ(print_at(3, 0, 0x5B, "x"), err::invalid_coordinates);
    EXPECT_EQ(print_at(0, 54, 0x5B, "x"), err::invalid_coordinates);
    EXPECT_EQ(move_cursor_in_window(3, 0), err::invalid_coordinates);
    // The cursor is still at interior row 2, column 3, after the prints and the refused move.
    EXPECT_EQ(scr().cursor_row(), 4);
    EXPECT_EQ(scr().cursor_col(), 16);
}

TEST_F(KitTest, ClearingToTheLineEndAndTheWindowEndUsesTheTextColour) {
    ASSERT_NE(open_window(0, 0, 4, 9, box_single, 0x1B, 0x1B), 0);
    // Three full lines fit without scrolling, since the last one does not wrap until another
    // character comes.
    ASSERT_EQ(write_text("12345678\n12345678\n12345678"), 0);
    // Changes the colour for later output and clearing; cells already written keep theirs.
    ASSERT_EQ(set_text_colour(0x2A), 0);
    ASSERT_EQ(move_cursor_in_window(0, 5), 0);
    ASSERT_EQ(clear_to_line_end(), 0);
    EXPECT_EQ(text(1, 1, 8), "12345   ");
    EXPECT_EQ(cell(1, 6).attr, 0x2A);
    EXPECT_EQ(text(2, 1, 8), "12345678");
    ASSERT_EQ(move_cursor_in_window(1, 2), 0);
    ASSERT_EQ(clear_to_window_end(), 0);
    EXPECT_EQ(text(2, 1, 8), "12      ");
    EXPECT_EQ(text(3, 1, 8), "        ");
    EXPECT_EQ(cell(3, 1).attr, 0x2A);
    // Clearing to the end leaves the cursor in place, whereas clear_window() sends it to the
    // interior's top left.
    EXPECT_EQ(scr().cursor_row(), 2);
    EXPECT_EQ(scr().cursor_col(), 3);
    ASSERT_EQ(clear_window(), 0);
    EXPECT_EQ(text(1, 1, 8), "        ");
    EXPECT_EQ(scr().cursor_row(), 1);
    EXPECT_EQ(scr().cursor_col(), 1);
}

TEST_F(KitTest, OutputWithoutAWindowFails) {
    EXPECT_EQ(write_text("x"), err::no_active_window);
    EXPECT_EQ(print_at(0, 0, 0x07, "x"), err::no_active_window);
    EXPECT_EQ(clear_to_line_end(), err::no_active_window);
    EXPECT_EQ(set_text_colour(0x07), err::no_active_window);
    EXPECT_EQ(write_formatted("%d", 1), err::no_active_window);
    EXPECT_EQ(cell(0, 0), screen::Cell{});
}

}  // namespace
