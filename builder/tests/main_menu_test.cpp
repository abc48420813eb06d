// The main menu: the bar, the unavailable item, "Display Memory Image" and
// help on the items.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "builder/state.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

// The column where an item's text starts. The bar's attribute is looked for here, and item texts
// are read from here.
constexpr int item_column = 31;

// The screen row of the item under the main menu's bar, or -1.
int bar_row(const screen::TextScreen& s) {
    // The six items stand on alternate rows, 10 to 20. The bar is recognised by its attribute 0x31
    // alone, so another colour for it would make this return -1 everywhere.
    for (int row = 10; row <= 20; row += 2) {
        if (s.at(row, item_column).attr == 0x31) return row;
    }
    return -1;
}

class MainMenu : public ProgramTest {};

TEST_F(MainMenu, BarSkipsWriteToDeviceWithNoDevices) {
    // wait_screen(n) is the screen on which key n was awaited, so it shows the effect of the keys
    // before it. The fourth Down leaves row 18 for 20, the fifth wraps to 10, and the first Up
    // wraps back to 20.
    keys({key::down, key::down, key::down, key::down, key::down, key::up, key::up, key::of_char('w'),
          key::of_char('W'), key::esc});
    ASSERT_EQ(run_promkit(), 0);
    // The third Down goes from 14 straight to 18, passing row 16. Neither w nor W moves the bar
    // off 18 afterwards.
    const int expected[] = {10, 12, 14, 18, 20, 10, 20, 18, 18, 18};
    ASSERT_EQ(wait_count(), std::size(expected));
    for (std::size_t n = 0; n < std::size(expected); ++n) {
        EXPECT_EQ(bar_row(wait_screen(n)), expected[n]) << "wait " << n;
    }
    // Read on the last wait, after both letters: the 15 characters of the item still have the
    // unavailable colour.
    EXPECT_TRUE(attrs_are(wait_screen(9), 16, item_column, 15, 0x19));
}

TEST_F(MainMenu, DisplayShowsTheDefaultImageAndPutsTheMenuBack) {
    keys({key::of_char('d'), key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 3u);
    const screen::TextScreen& s = wait_screen(1);
    EXPECT_EQ(s.at(1, 25), (screen::Cell{0xDA, 0x1B}));
    EXPECT_EQ(s.at(21, 55), (screen::Cell{0xD9, 0x1B}));
    // The 29 cells between the corners at columns 25 and 55: 2 line characters, 24 of title, 3
    // line characters.
    EXPECT_EQ(s.text(1, 26, 29), std::string(2, '\xC4') + "[ Display Memory Image ]" + std::string(3, '\xC4'));
    // Line k on interior row k + 1, from interior column 5.
    EXPECT_EQ(s.text(4, 31, 17), "00 00 e0 00 - 04h");
    EXPECT_EQ(s.text(18, 31, 17), "00 00 01 ff - 3Ch");
    EXPECT_TRUE(attrs_are(s, 4, 26, 29, 0x1B));
    EXPECT_EQ(s.text(20, 35, 11), "Press a key");
    EXPECT_TRUE(attrs_are(s, 20, 35, 11, 0x9E));
    // The shadow lies one row below the frame and two columns to its right: 31 cells from column
    // 27.
    EXPECT_TRUE(attrs_are(s, 22, 27, 31, 0x07));
    // The main menu and the welcome window are hidden meanwhile.
    EXPECT_EQ(s.at(3, 13), (screen::Cell{0xB0, 0x3C}));
    EXPECT_EQ(s.at(22, 60), (screen::Cell{0xB0, 0x3C}));
    EXPECT_FALSE(screen_has(s, "Main Menu"));
    // Afterwards both are back as they were, the bar on the display item.
    EXPECT_TRUE(screen_has(wait_screen(2), "Welcome to the Keldmont Corp's"));
    EXPECT_EQ(bar_row(wait_screen(2)), 18);
    EXPECT_EQ(wait_screen(2).text(18, item_column, 20), "Display Memory Image");
}

TEST_F(MainMenu, AltXAtTheDisplaysPromptReturnsToItOnNo) {
    keys({key::of_char('d'), key::alt_x, key::of_char('n'), key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 5u);
    EXPECT_TRUE(screen_has(wait_screen(2), "Quit, are you sure?"));
    EXPECT_TRUE(screen_has(wait_screen(2), "00 00 01 ff - 3Ch"));
    // Still the display, still waiting for its key.
    EXPECT_TRUE(same_cells(wait_screen(3), wait_screen(1)));
    EXPECT_TRUE(screen_has(wait_screen(4), "[ Main Menu ]"));
}

TEST_F(MainMenu, AltXAtTheDisplaysPromptEndsOnYes) {
    keys({key::of_char('d'), key::alt_x, key::of_char('y')});
    EXPECT_EQ(run_promkit(), 0);
    // Yes ends the program from inside the display, with no key for the menu, and leaves the
    // screen equal to a newly made one.
    EXPECT_TRUE(same_cells(display.last(), screen::TextScreen{}));
}

TEST_F(MainMenu, HelpWithoutItsFileSaysSoAndAltXStillWorksThere) {
    // Five keys, five waits: menu, help, question, help again, menu again. A missing help file
    // therefore still opens a window that has to be closed.
    keys({key::f1, key::alt_x, key::of_char('n'), key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 5u);
    const screen::TextScreen& help = wait_screen(1);
    EXPECT_TRUE(screen_has(help, "[ Help ]"));
    EXPECT_TRUE(screen_has(help, "Help file not found:  PROMKIT.HLP"));
    EXPECT_TRUE(attrs_are(help, 22, 10, 64, 0x07));  // the help window's shadow
    EXPECT_TRUE(screen_has(wait_screen(2), "Quit, are you sure?"));
    EXPECT_TRUE(same_cells(wait_screen(3), help));
    EXPECT_TRUE(same_cells(wait_screen(4), wait_screen(0)));
}

TEST_F(MainMenu, HelpShowsTheCategoryOfTheItemUnderTheBar) {
#ifndef PROMKIT_HELP_FILE
    GTEST_SKIP() << "built without the help file";
#else
    // The copy has to be in the test's folder before the program runs, since without it the window
    // reports the file as not found.
    std::filesystem::copy_file(PROMKIT_HELP_FILE, folder.path() / "PROMKIT.HLP");
#endif
    // The first F1 asks about the item on row 10. End and Up then put the bar on row 18, so the
    // second F1, seen at wait 5, must show another category.
    keys({key::f1, key::esc, key::end, key::up, key::f1, key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 7u);
    EXPECT_TRUE(screen_has(wait_screen(1), "Replaces the image with one read from a file"));
    EXPECT_TRUE(screen_has(wait_screen(5), "Shows the image as sixteen double words"));
    EXPECT_FALSE(screen_has(wait_screen(6), "[ Help ]"));
}

}  // namespace
}  // namespace builder::testing
