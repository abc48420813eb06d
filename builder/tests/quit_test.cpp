// The ways out: Exit and Esc in the main menu, and the Alt-X question.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "builder/promkit.h"
#include "builder/state.h"
#include "program_fixture.h"
#include "screen/keys.h"
#include "testing/forwarding_machine.h"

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

// A machine that cannot tell its free memory: start-up fails with an
// exception after the screen copy has been taken.
struct MachineWithoutMemoryFigure : test_support::ForwardingMachine {
    using ForwardingMachine::ForwardingMachine;
    std::uint32_t free_memory() override { throw std::runtime_error("no memory figure"); }
};

// Whatever ends a run, the state lets go of the kit's screen copy (whose
// freeing reaches into the kit) and of the caller's display and machine,
// so that nothing depends on the order the kit and the state go in later.
TEST_F(Quit, EveryEndOfARunLeavesNothingOfTheKitsOrTheCallersInTheState) {
    const struct {
        const char* way;
        std::vector<std::string> arguments;
        std::vector<std::uint16_t> keys;
        std::uint32_t free_memory;
        int status;
        std::string message;
    } cases[] = {
        {"Esc", {}, {key::esc}, default_free_memory, 0, ""},
        {"Alt-X, Y", {}, {key::alt_x, key::of_char('y')}, default_free_memory, 0, ""},
        {"wrong switch", {"-q"}, {}, default_free_memory, 2, "\nSyntax:"},
        {"too little memory", {}, {key::space}, 10367, 3, "\nMemory allocation error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        machine.reset();
        open_machine(c.free_memory);
        keys(c.keys);
        EXPECT_EQ(run_promkit(c.arguments), c.status);
        EXPECT_TRUE(state.saved_screen == nullptr);
        EXPECT_EQ(state.display, nullptr);
        EXPECT_EQ(state.machine, nullptr);
        // What the run leaves for its caller stays.
        EXPECT_EQ(state.exit_message.substr(0, c.message.size()), c.message);
    }

    MachineWithoutMemoryFigure failing(*machine);
    const char* argv[] = {"promkit"};
    EXPECT_THROW(promkit_main(display, failing, 1, argv), std::runtime_error);
    EXPECT_TRUE(state.saved_screen == nullptr);
    EXPECT_EQ(state.display, nullptr);
    EXPECT_EQ(state.machine, nullptr);
}

}  // namespace
}  // namespace builder::testing
