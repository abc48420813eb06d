/*
 * Tests the two prompts that wait for keys: ask_char(), which reads one permitted letter at the
 * cursor of the active window, and error_box(), which shows a message in a box of its own. The
 * question tests start from a window whose text already ends in a default letter with the cursor
 * back on it. The error box tests look at the screens recorded at each key wait, since the box is
 * gone by the time the call returns.
 */
#include "kit/hot_keys.h"
#include "kit/prompts.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "screen/keys.h"

using namespace kit;
using kit_test::KitTest;
using kit_test::same_cells;
namespace key = screen::key;

namespace {

class QuitQuestion : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        ASSERT_NE(open_window(9, 26, 13, 55, box_single, 0x6F, 0x6F), 0);
        // The literal is split after \x1b because the following A would otherwise be read as
        // another hex digit. ESC A takes the next byte as the colour, here 'n' (0x6E), and \b puts
        // the cursor back on the Y.
        ASSERT_EQ(write_text("\n    Quit, are you sure? \x1b" "AnY\b"), 0);
    }
};

TEST_F(QuitQuestion, OtherKeysAreIgnoredAndTheAnswerIsEchoedInUpperCase) {
    keys({key::of_char('x'), key::f5, key::of_char('1'), key::of_char('n')});
    EXPECT_EQ(ask_char("YN", 'Y'), 'N');
    EXPECT_EQ(kit_error(), err::none);
    // Interior column 0 is screen column 27; four spaces and twenty characters of question put the
    // answer at 51.
    EXPECT_EQ(cell(11, 51).ch, 'N');
    EXPECT_EQ(scr().cursor_col(), 52);
}

TEST_F(QuitQuestion, EnterGivesTheDefaultAndEscGivesNothing) {
    keys({key::enter});
    // The default is given in lower case, yet the result is upper case.
    EXPECT_EQ(ask_char("YN", 'y'), 'Y');
    keys({key::esc});
    EXPECT_EQ(ask_char("YN", 'Y'), 0);
    EXPECT_EQ(kit_error(), err::escape);
}

TEST_F(QuitQuestion, HotKeysWorkInsideIt) {
    int served = 0;
    ASSERT_EQ(bind_hot_key(key::f1, [&served] { ++served; }, 0), 0);
    keys({key::f1, key::of_char('y')});
    EXPECT_EQ(ask_char("YN", 'Y'), 'Y');
    EXPECT_EQ(served, 1);
}

TEST_F(KitTest, ErrorBoxBeepsWaitsForAKeyAndLeavesTheScreenAsItWas) {
    paint_pattern();
    const screen::TextScreen before = scr();
    display.record_key_waits(true);
    int help_shown = 0;
    // Help on top of the box, after which the box is still waiting.
    ASSERT_EQ(bind_hot_key(key::f1, [&] {
        ++help_shown;
        open_window(3, 8, 21, 71, box_single, 0x4E, 0x4E);
        wait_any_key();
        close_window();
    }, 0), 0);
    // F1 opens the help, Esc is eaten by wait_any_key() in the handler, and Enter closes the box:
    // three waits, with the box on top at the first and third.
    keys({key::f1, key::esc, key::enter});
    ASSERT_EQ(error_box("Invalid Base Class Code"), 0);
    EXPECT_EQ(help_shown, 1);
    EXPECT_EQ(display.keys_left(), 0u);
    ASSERT_EQ(display.key_wait_screens().size(), 3u);
    const screen::TextScreen& box = display.key_wait_screens()[0];
    const std::string title = "[ Error ]";
    int title_row = -1;
    for (int r = 0; r < screen::rows; ++r) {
        if (box.row_text(r).find(title) != std::string::npos) title_row = r;
    }
    ASSERT_GE(title_row, 0) << box.dump();
    EXPECT_NE(box.row_text(title_row + 2).find("Invalid Base Class Code"), std::string::npos) << box.dump();
    EXPECT_EQ(box.beeps(), before.beeps() + 1);
    // The box is back on top after the help closed.
    EXPECT_TRUE(same_cells(display.key_wait_screens()[2], box));
    EXPECT_TRUE(same_cells(scr(), before));
}

TEST_F(KitTest, ErrorBoxForALongMessageSplitsItIntoLines) {
    keys({key::enter});
    display.record_key_waits(true);
    // The ten b's must turn up unbroken on a row, so the break has to fall right after 74
    // characters; the newline then starts a third row.
    const std::string message = std::string(74, 'a') + std::string(10, 'b') + "\nlast";
    ASSERT_EQ(error_box(message), 0);
    const screen::TextScreen& box = display.key_wait_screens().at(0);
    int found = 0;
    for (int r = 0; r < screen::rows; ++r) {
        const std::string row = box.row_text(r);
        if (row.find(std::string(74, 'a')) != std::string::npos) ++found;
        if (row.find(std::string(10, 'b')) != std::string::npos) ++found;
        if (row.find("last") != std::string::npos) ++found;
    }
    EXPECT_EQ(found, 3) << box.dump();
}

}  // namespace
