// The ways out: Exit and Esc in the main menu, and the Alt-X question.
#include <gtest/gtest.h>

#include <vector>

#include "builder/state.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

class Quit : public ProgramTest {
protected:
    // The screen promkit started on, as quit_program must leave it.
    static ::testing::AssertionResult restored(const screen::TextScreen& s) {
        const screen::TextScreen start;
        if (!s.cursor_visible() || s.cursor_row() != 0 || s.cursor_col() != 0) {
            return ::testing::AssertionFailure() << "cursor not put back";
        }
        return same_cells(s, start);
    }
    static bool question_open(const screen::TextScreen& s) { return screen_has(s, "Quit, are you sure? Y"); }
};

TEST_F(Quit, EndsWithStatus0AndTheScreenRestored) {
    const std::vector<std::vector<std::uint16_t>> ways = {
        {key::esc},
        {key::of_char('x')},
        {key::of_char('X')},
        {key::end, key::enter},
        {key::alt_x, key::of_char('y')},
        {key::alt_x, key::of_char('Y')},
        {key::alt_x, key::enter},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(::testing::PrintToString(way));
        keys(way);
        EXPECT_EQ(run_promkit(), 0);
        EXPECT_EQ(display.keys_left(), 0u);
        EXPECT_TRUE(restored(display.last()));
        EXPECT_TRUE(state.exit_message.empty());
    }
}

TEST_F(Quit, QuestionAsksWithYAsTheDefault) {
    keys({key::alt_x, key::of_char('y')});
    ASSERT_EQ(run_promkit(), 0);
    const screen::TextScreen& s = wait_screen(1);
    // Rows 9-13, columns 26-55, white on brown, the Y in yellow under the
    // cursor, and a shadow.
    EXPECT_EQ(s.at(9, 26), (screen::Cell{0xDA, 0x6F}));
    EXPECT_EQ(s.at(13, 55), (screen::Cell{0xD9, 0x6F}));
    EXPECT_EQ(s.text(11, 27, 28), "    Quit, are you sure? Y   ");
    EXPECT_TRUE(attrs_are(s, 11, 27, 24, 0x6F));
    EXPECT_EQ(s.at(11, 51).attr, 0x6E);
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.cursor_row(), 11);
    EXPECT_EQ(s.cursor_col(), 51);
    EXPECT_TRUE(attrs_are(s, 14, 28, 30, 0x07));
    EXPECT_TRUE(attrs_are(s, 10, 56, 2, 0x07));
}

TEST_F(Quit, NoAndEscPutEverythingBack) {
    for (const std::uint16_t answer : {key::of_char('n'), key::of_char('N'), key::esc}) {
        SCOPED_TRACE(answer);
        const std::size_t first = wait_count();
        keys({key::down, key::alt_x, answer, key::esc});
        ASSERT_EQ(run_promkit(), 0);
        ASSERT_EQ(wait_count(), first + 4);
        EXPECT_TRUE(question_open(wait_screen(first + 2)));
        EXPECT_FALSE(question_open(wait_screen(first + 3)));
        EXPECT_TRUE(same_cells(wait_screen(first + 3), wait_screen(first + 1)));
        EXPECT_EQ(wait_screen(first + 3).cursor_visible(), wait_screen(first + 1).cursor_visible());
    }
}

TEST_F(Quit, OtherKeysAndAltXAreIgnoredWhileTheQuestionIsOpen) {
    keys({key::alt_x, key::of_char('a'), key::alt_x, key::f1, key::space, key::of_char('q'), key::of_char('n'),
          key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 8u);
    for (std::size_t n = 2; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(same_cells(wait_screen(n), wait_screen(1)));  // no second question, no help
    }
    EXPECT_TRUE(same_cells(wait_screen(7), wait_screen(0)));
}

}  // namespace
}  // namespace builder::testing
