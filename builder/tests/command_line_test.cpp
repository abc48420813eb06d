// The command line: which arguments are taken, what the switches set, and
// the syntax message that ends the program before anything is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/command_line.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/video.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

// Tests the switch parser directly, then whole runs of promkit on similar arguments. The parser
// tests go through this helper, which puts a program name in front because read_switches takes an
// argc and argv pair like main's. An empty optional means a rejected command line, an empty vector
// an accepted one that sets nothing. The program tests queue Esc first where the main menu is to
// be reached, then check the exit status, key waits and screens.
std::optional<std::vector<int>> switches(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "promkit");
    return read_switches(static_cast<int>(arguments.size()), arguments.data());
}

// Options come back in the order typed, repeats included, and a lone prefix adds none: "/mM", "-",
// "-b" gives m, m, b.
TEST(Switches, LettersInEitherCaseAfterEitherPrefix) {
    constexpr int b = kit::video_bios_writes, c = kit::video_snow_free, m = kit::video_monochrome;
    const struct {
        std::vector<const char*> arguments;
        std::vector<int> options;
    } cases[] = {
        {{}, {}},
        {{"-"}, {}},
        {{"/"}, {}},
        {{"-bcm"}, {b, c, m}},
        {{"/M"}, {m}},
        {{"-B", "/c"}, {b, c}},
        {{"/mM", "-", "-b"}, {m, m, b}},
    };
    for (const auto& t : cases) {
        const auto got = switches(t.arguments);
        ASSERT_TRUE(got.has_value()) << ::testing::PrintToString(t.arguments);
        EXPECT_EQ(*got, t.options) << ::testing::PrintToString(t.arguments);
    }
}

// One bad character rejects the whole line, even after good switches. A prefix counts only at the
// start of an argument, so "--" and "-b-" fail.
TEST(Switches, WrongArguments) {
    const std::vector<std::vector<const char*>> cases = {
        {"x"}, {"-q"}, {"-b", "x"}, {"b"}, {"-bx"}, {"--"}, {"-m", ""}, {"-b-"}, {"+b"},
    };
    for (const auto& arguments : cases) {
        EXPECT_FALSE(switches(arguments).has_value()) << ::testing::PrintToString(arguments);
    }
}

class CommandLine : public ProgramTest {};

TEST_F(CommandLine, AcceptedArgumentsReachTheMainMenu) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-bcm"}, {"/M"}, {"-"}, {"/b", "-C"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        keys({key::esc});
        EXPECT_EQ(run_promkit(arguments), 0);
        // Waits add up over the passes of the loop, so the last one belongs to this run.
        EXPECT_TRUE(screen_has(wait_screen(wait_count() - 1), "[ Main Menu ]"));
    }
}

TEST_F(CommandLine, WrongArgumentEndsWithTheSyntaxTextAndStatus2) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"x"}, {"-q"}, {"-b", "x"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(run_promkit(arguments), 2);
        EXPECT_EQ(wait_count(), 0u);
        EXPECT_EQ(state.exit_message,
                  "\nSyntax:  PROMKIT -switches]\n\n\t -c = CGA snow elimination\n\t -b = BIOS screen writing\n"
                  "\t -m = force monochrome text attributes\n");
        // The plain screen shows the text; nothing of the frame was drawn.
        const screen::TextScreen& s = display.last();
        // The leading newline puts the text on row 1. A tab runs to column 8 and a space follows
        // it, hence nine blanks before each switch.
        EXPECT_EQ(s.text(1, 0, 28), "Syntax:  PROMKIT -switches] ");
        EXPECT_EQ(s.text(3, 0, 36), "         -c = CGA snow elimination  ");
        EXPECT_EQ(s.text(5, 0, 48), "         -m = force monochrome text attributes  ");
        EXPECT_FALSE(screen_has(s, "Welcome"));
        EXPECT_EQ(s.at(0, 0).ch, ' ');
    }
}

// Cyan background turns into 7 (3Ch to 78h); red and blue turn black, and only the foreground's
// brightness survives (47h to 07h, 1Eh to 0Fh).
TEST_F(CommandLine, MonochromeSwitchMapsTheFrame) {
    keys({key::esc});
    ASSERT_EQ(run_promkit({"-m"}), 0);
    const screen::TextScreen& s = wait_screen(0);
    EXPECT_EQ(s.at(0, 0).attr, 0x78);    // 3Ch: cyan background, bright foreground
    EXPECT_EQ(s.at(24, 0).attr, 0x07);   // 47h: red background
    EXPECT_EQ(s.at(12, 31).attr, 0x0F);  // 1Eh, the quick-select letter: blue background, bright
}

TEST_F(CommandLine, SnowEliminationIsIgnoredOffACga) {
    keys({key::esc});
    ASSERT_EQ(run_promkit({"-c"}), 0);
    EXPECT_FALSE(kit::video_info().snow_free);
}

}  // namespace
}  // namespace builder::testing
