/*
 * Feeds strings with control characters and escape sequences to a new console in each test, then
 * checks the cells, the cursor and the colours that result. Positions inside ESC[row;colH count
 * from 1, while the expected rows and columns count from 0.
 */
#include "diag/ansi_console.h"

#include <gtest/gtest.h>

#include <string>

using diag::AnsiConsole;
using namespace std::string_literals;

namespace {

std::string row_text(const AnsiConsole& console, int row, int col, int count) {
    return console.screen().text(row, col, count);
}

}  // namespace

TEST(AnsiConsole, PiecesArePlacedAndJoinedByOneBlank) {
    AnsiConsole console;
    // The s suffix keeps the NUL in the string; a plain literal would end there. The NUL fills
    // column 16 of row 2, right after "ab".
    console.write_text("\x1b[3;15Hab\0\x1b[13;15Hcd$"s);
    EXPECT_EQ(row_text(console, 2, 14, 3), "ab ");
    EXPECT_EQ(row_text(console, 12, 14, 2), "cd");
    EXPECT_EQ(console.row(), 12);
    EXPECT_EQ(console.column(), 16);
}

TEST(AnsiConsole, TextStopsAtTheDollarSign) {
    AnsiConsole console;
    console.write_text("ab$cd");
    EXPECT_EQ(row_text(console, 0, 0, 4), "ab  ");
    EXPECT_EQ(console.column(), 2);
    // Written one character at a time, "$" is just a character.
    console.write('$');
    EXPECT_EQ(row_text(console, 0, 0, 3), "ab$");
}

TEST(AnsiConsole, CarriageReturnAndLineFeedMoveTheCursorSeparately) {
    AnsiConsole console;
    // A line feed keeps the column, so "def" starts at column 3 under "abc"; the carriage return
    // then puts X at column 0 of that same row.
    console.write_text("abc\ndef\rX\r\nY");
    EXPECT_EQ(row_text(console, 0, 0, 3), "abc");
    EXPECT_EQ(row_text(console, 1, 0, 6), "X  def");
    EXPECT_EQ(row_text(console, 2, 0, 1), "Y");
    EXPECT_EQ(console.row(), 2);
    EXPECT_EQ(console.column(), 1);
}

TEST(AnsiConsole, LineFeedOnTheLastRowScrollsTheScreenUp) {
    AnsiConsole console;
    for (int r = 0; r < 25; ++r) {
        console.write_text("line " + std::to_string(r));
        if (r < 24) console.write_text("\r\n");
    }
    console.write_text("\r\nlast");
    EXPECT_EQ(row_text(console, 0, 0, 6), "line 1");
    EXPECT_EQ(row_text(console, 23, 0, 7), "line 24");
    EXPECT_EQ(row_text(console, 24, 0, 8), "last    ");
    EXPECT_EQ(console.row(), 24);
}

TEST(AnsiConsole, WritingInTheLastColumnWrapsToTheNextLine) {
    AnsiConsole console;
    console.write_text("\x1b[1;80HAB");
    EXPECT_EQ(row_text(console, 0, 79, 1), "A");
    EXPECT_EQ(row_text(console, 1, 0, 1), "B");
    // At the bottom right corner the wrap scrolls.
    console.write_text("\x1b[25;80HZ");
    EXPECT_EQ(row_text(console, 23, 79, 1), "Z");
    // Nothing was written after Z, so the wrap happens with the character that fills the last
    // column, not with the next one.
    EXPECT_EQ(console.row(), 24);
    EXPECT_EQ(console.column(), 0);
}

TEST(AnsiConsole, ClearScreenBlanksEverythingAndHomesTheCursor) {
    AnsiConsole console;
    console.write_text("\x1b[10;10Hsomething");
    console.write_text("\x1b[2J");
    for (int r = 0; r < 25; ++r) EXPECT_EQ(console.screen().row_text(r), std::string(80, ' ')) << r;
    EXPECT_EQ(console.row(), 0);
    EXPECT_EQ(console.column(), 0);
}

TEST(AnsiConsole, BlackBackgroundKeepsTheForeground) {
    AnsiConsole console;
    console.write_text("\x1b[44;33mA\x1b[40mB");
    // The background is the high digit and the foreground the low one: 44 gives 1 and 33 gives 6,
    // then 40 clears only the high digit.
    EXPECT_EQ(console.screen().at(0, 0).attr, 0x16);
    EXPECT_EQ(console.screen().at(0, 1).attr, 0x06);
    EXPECT_EQ(console.attribute(), 0x06);
}

TEST(AnsiConsole, CursorPositionDefaultsAndLimits) {
    struct Case {
        const char* sequence;
        int row;
        int col;
    } cases[] = {
        {"\x1b[H", 0, 0},         {"\x1b[5H", 4, 0},      {"\x1b[;7H", 0, 6},
        {"\x1b[99;200H", 24, 79}, {"\x1b[7;9f", 6, 8},    {"\x1b[0;0H", 0, 0},
        {"\x1b[99999999999;3H", 24, 2},
    };
    for (const Case& c : cases) {
        AnsiConsole console;
        // Starts away from the corner, so a sequence that is ignored cannot pass for one that
        // leads to 0, 0.
        console.write_text("\x1b[12;12H");
        console.write_text(c.sequence);
        // The + 1 skips the escape character, which would garble the failure message.
        EXPECT_EQ(console.row(), c.row) << c.sequence + 1;
        EXPECT_EQ(console.column(), c.col) << c.sequence + 1;
    }
}

TEST(AnsiConsole, UnknownSequencesAreDroppedWithoutOutput) {
    AnsiConsole console;
    // The two bracketed sequences vanish whole, but after ESC x only the escape is dropped and the
    // x is printed.
    console.write_text("a\x1b[5Kb\x1b[?25lc\x1bxd");
    EXPECT_EQ(row_text(console, 0, 0, 5), "abcxd");
}

TEST(AnsiConsole, ControlCharactersActAsOnTheDosConsole) {
    AnsiConsole console;
    // The backspace moves onto "b" without erasing and X replaces it; the tab then goes from
    // column 2 to 8, where Y lands.
    console.write_text("ab\bX\tY\a");
    EXPECT_EQ(row_text(console, 0, 0, 9), "aX      Y");
    EXPECT_EQ(console.screen().beeps(), 1u);
    console.write_text("\r\b");
    EXPECT_EQ(console.column(), 0);
}
