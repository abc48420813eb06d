// The services every command uses: the message window, the key prompt and
// the fatal stop.
#include <gtest/gtest.h>

#include <string>

#include "builder/shell.h"
#include "builder/state.h"
#include "kit/kit_error.h"
#include "kit/window.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

class Services : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        fresh_kit();
    }
};

TEST_F(Services, MessageWindowIsCentredOnItsText) {
    // The box is length + 5 columns wide and its left edge is (80 - width) / 2 rounded down:
    // length 10 gives 15 columns and 65 / 2 = 32, length 75 gives the full 80 and 0.
    const struct {
        int length;
        int left;
    } cases[] = {{1, 37}, {10, 32}, {11, 32}, {74, 0}, {75, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const screen::TextScreen before = kit::screen();
        // Waits keep counting across the cases, so the count taken before the run is the index of
        // this message's own wait.
        const std::size_t wait = wait_count();
        keys({key::space});
        const std::string text(static_cast<std::size_t>(c.length), 'a');
        // -1 means the body returned normally; a program end would give its exit status instead.
        ASSERT_EQ(run_program([&] { wdisp_message(text); }), -1);
        const screen::TextScreen& s = wait_screen(wait);
        const int right = c.left + c.length + 4;
        EXPECT_EQ(s.at(11, c.left), (screen::Cell{0xDA, 0x5F}));
        EXPECT_EQ(s.at(17, right), (screen::Cell{0xD9, 0x5F}));
        EXPECT_EQ(s.text(13, c.left + 1, c.length + 3), " " + std::string(text) + "  ");
        EXPECT_TRUE(attrs_are(s, 13, c.left + 1, c.length + 3, 0x5F));
        // Blinking yellow on magenta, centred in the interior.
        const int prompt_at = c.left + 1 + (c.length + 3 - 11) / 2;
        // The prompt needs 11 columns. Length 1 has an interior of 4 and is left out; length 10
        // has 13, which puts the prompt one column in.
        if (c.length + 3 >= 11) {
            EXPECT_EQ(s.text(15, prompt_at, 11), "Press a key");
            EXPECT_TRUE(attrs_are(s, 15, prompt_at, 11, 0xDE));
        }
        // The shadow reaches two columns past the right border. At length 74 the border is in
        // column 78, so the shadow would run off the screen and is not compared.
        if (right + 2 < screen::columns) {
            EXPECT_TRUE(attrs_are(s, 18, c.left + 2, c.length + 5, 0x07));
        }
        // Closed again once the key is pressed.
        EXPECT_TRUE(same_cells(kit::screen(), before));
    }
}

TEST_F(Services, SeventyFiveCharactersFillTheWidth) {
    keys({key::space});
    ASSERT_EQ(run_program([] { wdisp_message(std::string(75, 'm')); }), -1);
    const screen::TextScreen& s = wait_screen(0);
    EXPECT_EQ(s.at(13, 0).ch, 0xB3);
    EXPECT_EQ(s.at(13, 79).ch, 0xB3);
    EXPECT_EQ(s.text(13, 2, 75), std::string(75, 'm'));
}

// One character beyond the limit, the text itself is not shown: an error box takes its place, and
// after the key the program ends as error_exit(3) does.
TEST_F(Services, MessageOverSeventyFiveCharactersEndsWithStatus3) {
    keys({key::space});
    EXPECT_EQ(run_program([] { wdisp_message(std::string(76, 'm')); }), 3);
    ASSERT_EQ(wait_count(), 1u);
    EXPECT_TRUE(screen_has(wait_screen(0), "wdisp_message length too long"));
    EXPECT_FALSE(screen_has(wait_screen(0), "mmm"));
    EXPECT_EQ(state.exit_message, "\nMemory allocation error\n");
}

TEST_F(Services, PressAKeyTakesTheWindowsBackgroundAndClearsAfterItself) {
    ASSERT_NE(kit::open_window(2, 2, 8, 40, kit::box_single, 0x2A, 0x34), 0);
    keys({key::space});
    // The argument is a row of the interior counted from 0, so 3 in a window whose border is on
    // row 2 is screen row 6. The interior is 37 columns wide from column 3, and (37 - 11) / 2 = 13
    // puts the prompt at column 16.
    press_a_key(3);
    const screen::TextScreen& s = wait_screen(0);
    EXPECT_EQ(s.text(6, 16, 11), "Press a key");
    // Background 3 comes from the window's interior colour 34h, not from the border's 2Ah; yellow
    // and the blink bit make it BEh.
    EXPECT_TRUE(attrs_are(s, 6, 16, 11, 0xBE));
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_EQ(kit::screen().text(6, 16, 11), std::string(11, ' '));
}

TEST_F(Services, ErrorExitCodesTextsAndStatuses) {
    // Status 0 lets the caller go on and leaves no message.
    EXPECT_EQ(run_program([] { error_exit(0); }), -1);
    EXPECT_TRUE(state.exit_message.empty());

    kit::open_window(5, 5, 2, 2, kit::box_single, 0x07, 0x07);  // crossed corners
    // error_exit(1) takes its text from the kit's last error, so that error has to be in place
    // first.
    ASSERT_EQ(kit::kit_error(), kit::err::invalid_coordinates);
    EXPECT_EQ(run_program([] { error_exit(1); }), 1);
    EXPECT_EQ(state.exit_message, "\nInvalid coordinates\n");

    EXPECT_EQ(run_program([] { error_exit(2); }), 2);
    EXPECT_EQ(state.exit_message, "\n" + std::string(syntax_text) + "\n");
    EXPECT_EQ(run_program([] { error_exit(3); }), 3);
    EXPECT_EQ(state.exit_message, "\nMemory allocation error\n");
    EXPECT_EQ(run_program([] { error_exit(4); }), 4);
    EXPECT_EQ(state.exit_message, "\nToo many PCI devices\n\n");
}

TEST_F(Services, ErrorExitPrintsAtTheCursorOverTheScreen) {
    ASSERT_NE(kit::open_window(0, 0, 24, 79, kit::box_none, 0x3C, 0x3C), 0);
    kit::move_cursor_in_window(22, 70);
    const screen::TextScreen before = kit::screen();
    EXPECT_EQ(run_program([] { error_exit(4); }), 4);
    // The message goes to the display but not into the kit's own copy of the screen, which is why
    // the two are compared separately.
    const screen::TextScreen& s = display.last();
    // The text and its line ends moved the screen up by one line; every cell
    // keeps its colour and the windows stay as they were.
    EXPECT_EQ(s.text(22, 0, 21), "Too many PCI devices ");
    EXPECT_TRUE(attrs_are(s, 22, 0, 80, 0x3C));
    EXPECT_EQ(s.text(23, 0, 80), std::string(80, ' '));
    EXPECT_EQ(s.at(24, 0), (screen::Cell{' ', 0x07}));
    EXPECT_EQ(s.cursor_row(), 24);
    EXPECT_EQ(s.cursor_col(), 0);
    EXPECT_TRUE(same_cells(kit::screen(), before));
}

}  // namespace
}  // namespace builder::testing
