// Both programs on the terminals a bench PC offers, and on none: the colours
// each kind of terminal can show, keys from the terminal when standard input
// is not one, and the ends when there is no terminal, it is unusable, or it
// goes away.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "testing/promkit_texts.h"
#include "testing/pty_terminal.h"
#include "testing/temp_folder.h"

using test_support::CellColour;
using test_support::ExitResult;
using test_support::PtyTerminal;
namespace key = screen::key;

namespace {

struct Program {
    const char* name;
    const char* path;
};

const Program promkit{"promkit", PROMKIT_PATH};
const Program pcidiag{"pcidiag", PCIDIAG_PATH};

using test_support::promkit_status_line;

// The terminal receives a screen from the top down and in pieces: a screen
// is there when the text drawn last stands at its place and, where the
// program leaves the cursor after that text, the cursor too.
bool wait_for_screen_end(PtyTerminal& t, int row, int col, const std::string& last) {
    return t.wait_for([&] {
        return t.shows_at(row, col, last) && t.cursor_row() == row &&
               t.cursor_col() == col + static_cast<int>(last.size());
    });
}

bool wait_for_main_menu(PtyTerminal& t) {
    return t.wait_for([&] { return t.contains("[ Main Menu ]") && t.row_text(24) == promkit_status_line; });
}

class TerminalKinds : public ::testing::Test {
protected:
    PtyTerminal::Options options(const Program& program) const {
        PtyTerminal::Options o;
        o.argv = {program.path};
        o.directory = folder.path().string();
        o.env = {{"XDG_STATE_HOME", (folder.path() / "state").string()}, {"T720X_MACHINE", ""}};
        return o;
    }
    // Waits for the whole of the first screen each program shows: promkit's
    // main menu, down to the status line; pcidiag's banner, down to its prompt.
    static void wait_for_first_screen(PtyTerminal& t, const Program& program) {
        if (program.path == promkit.path) {
            ASSERT_TRUE(wait_for_main_menu(t)) << t.screen_text();
        } else {
            ASSERT_TRUE(wait_for_screen_end(t, 22, 0, "Press any key...")) << t.screen_text();
        }
    }
    test_support::TempFolder folder;
};

// How a cell must look. Colours are terminal colours (ANSI order: 1 red,
// 4 blue, 6 cyan); -1 is the terminal's own default.
struct Look {
    int foreground;
    int background;
    bool bold;
    bool reverse;
};

struct MenuCell {
    const char* what;
    int row;
    int col;
    Look sixteen;  // a terminal of 16 colours or more
    Look eight;    // 8 colours in 64 pairs: bright is bold
    Look mono;     // no colours: the monochrome mapping
};

// promkit's main menu as the first screen shows it.
const MenuCell menu_cells[] = {
    {"frame 1Bh", 8, 20, {14, 4, false, false}, {6, 4, true, false}, {-1, -1, true, false}},
    {"bar 31h on Load Memory Image", 10, 31, {4, 6, false, false}, {4, 6, false, false}, {-1, -1, false, true}},
    {"hot 1Eh, the S of Save", 12, 31, {11, 4, false, false}, {3, 4, true, false}, {-1, -1, true, false}},
    {"item 1Bh, the rest of Save", 12, 32, {14, 4, false, false}, {6, 4, true, false}, {-1, -1, true, false}},
    {"unavailable 19h, Write to Device", 16, 31, {12, 4, false, false}, {4, 4, true, false}, {-1, -1, true, false}},
    {"background 3Ch", 0, 0, {9, 6, false, false}, {1, 6, true, false}, {-1, -1, true, true}},
    {"status line 47h", 24, 1, {7, 1, false, false}, {7, 1, false, false}, {-1, -1, false, false}},
    {"shadow 07h", 9, 61, {7, 0, false, false}, {7, 0, false, false}, {-1, -1, false, false}},
};

enum class Depth { sixteen, eight, mono };

const struct {
    const char* term;
    Depth depth;
} terminal_types[] = {
    {"xterm-256color", Depth::sixteen},
    {"xterm", Depth::eight},
    {"linux", Depth::eight},
    {"screen", Depth::eight},
    {"vt100", Depth::mono},
};

TEST_F(TerminalKinds, MainMenuInItsColoursOnEveryKindOfTerminal) {
    for (const auto& type : terminal_types) {
        SCOPED_TRACE(type.term);
        PtyTerminal::Options o = options(promkit);
        o.term = type.term;
        // A PC without PCI devices, so that "Write to Device" shows its
        // unavailable colour.
        const auto no_devices = folder.path() / "no_devices.json";
        std::ofstream(no_devices) << R"({"devices": []})";
        o.env = {{"XDG_STATE_HOME", (folder.path() / "state").string()}, {"T720X_MACHINE", no_devices.string()}};
        PtyTerminal t(o);
        wait_for_first_screen(t, promkit);
        for (const MenuCell& cell : menu_cells) {
            const Look& want = type.depth == Depth::sixteen ? cell.sixteen
                               : type.depth == Depth::eight ? cell.eight
                                                            : cell.mono;
            const CellColour got = t.colour_at(cell.row, cell.col);
            EXPECT_EQ(got.foreground, want.foreground) << cell.what;
            EXPECT_EQ(got.background, want.background) << cell.what;
            EXPECT_EQ(got.bold, want.bold) << cell.what;
            EXPECT_EQ(got.reverse, want.reverse) << cell.what;
        }
        t.send_key(key::esc);
        const ExitResult end = t.wait_exit();
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0);
        EXPECT_TRUE(t.restored());
    }
}

// On a monochrome screen a quick-select letter and a help cross-reference
// get the attribute of the text around them; the terminal's underline
// keeps them apart. With colours they need none.
TEST_F(TerminalKinds, QuickSelectLettersAndCrossReferencesAreUnderlinedInMonochrome) {
    const struct {
        const char* term;
        bool switch_m;
        bool underlined;
    } cases[] = {
        {"vt100", false, true},
        {"vt100", true, true},
        {"xterm", true, true},
        {"xterm-256color", true, true},
        {"xterm-256color", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.switch_m ? " -m" : ""));
        PtyTerminal::Options o = options(promkit);
        if (c.switch_m) o.argv.push_back("-m");
        o.term = c.term;
        PtyTerminal t(o);
        wait_for_first_screen(t, promkit);
        // The S of "Save Memory Image", then the v after it.
        EXPECT_EQ(t.colour_at(12, 31).underline, c.underlined);
        EXPECT_FALSE(t.colour_at(12, 32).underline);
        // F1 on "Load Memory Image": its text names "Load from PCI Device"
        // (under the bar) and, a line below, "Load from File".
        t.send_key(key::f1);
        ASSERT_TRUE(t.wait_for([&] { return t.shows_at(8, 11, "Load from File"); })) << t.screen_text();
        ASSERT_TRUE(t.wait_for([&] { return t.colour_at(8, 24).underline == c.underlined; })) << t.screen_text();
        for (int col = 11; col < 25; ++col) EXPECT_EQ(t.colour_at(8, col).underline, c.underlined) << col;
        EXPECT_FALSE(t.colour_at(8, 30).underline);  // the text beside it
        EXPECT_FALSE(t.colour_at(7, 11).underline);  // the reference under the bar
        t.send_key(key::esc);
        ASSERT_TRUE(t.wait_for([&] { return !t.contains("[ Help ]"); })) << t.screen_text();
        t.send_key(key::esc);
        const ExitResult end = t.wait_exit();
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0);
    }
}

TEST_F(TerminalKinds, KeysComeFromTheTerminalWhenStandardInputIsNotOne) {
    {
        PtyTerminal::Options o = options(promkit);
        o.input_from_null = true;
        PtyTerminal t(o);
        wait_for_first_screen(t, promkit);
        t.send_key(key::of_char('d'));
        // The image window's shadow reaches lowest: it arrives after the prompt.
        ASSERT_TRUE(t.wait_for([&] {
            const auto shadow = t.colour_at(22, 57);
            return t.shows_at(20, 35, "Press a key") && shadow.foreground == 7 && shadow.background == 0;
        })) << t.screen_text();
        EXPECT_TRUE(t.row_text(4).find("00 00 e0 00 - 04h") != std::string::npos) << t.screen_text();
        t.send_key(key::space);
        ASSERT_TRUE(t.wait_for([&] { return !t.contains("Press a key"); })) << t.screen_text();
        t.send_key(key::esc);
        const ExitResult end = t.wait_exit();
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0);
        EXPECT_TRUE(t.restored());
    }
    {
        PtyTerminal::Options o = options(pcidiag);
        o.input_from_null = true;
        PtyTerminal t(o);
        wait_for_first_screen(t, pcidiag);
        t.send_key(key::enter);
        ASSERT_TRUE(wait_for_screen_end(t, 24, 0, "Press any key...")) << t.screen_text();
        EXPECT_EQ(t.row_text(22).substr(0, 21), "PCI Linkwright found.");
        t.send_key(key::space);
        ASSERT_TRUE(wait_for_screen_end(t, 7, 19, "q. exit program")) << t.screen_text();
        t.send_key(key::of_char('q'));
        const ExitResult end = t.wait_exit();
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 1);
        EXPECT_TRUE(t.restored());
    }
}

// Standard output sent away (to keep the messages printed at the end) still
// leaves the screen on the terminal the keys come from.
TEST_F(TerminalKinds, ScreenGoesToTheTerminalWhenStandardOutputIsNotOne) {
    PtyTerminal::Options o = options(promkit);
    o.output_to_null = true;
    PtyTerminal t(o);
    wait_for_first_screen(t, promkit);
    EXPECT_TRUE(t.alternate_screen());
    t.send_key(key::alt_x);
    ASSERT_TRUE(t.wait_for_text("Quit, are you sure? Y")) << t.screen_text();
    t.send_key(key::of_char('y'));
    const ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(t.restored());
}

TEST_F(TerminalKinds, NoTerminalAtAllIsOneLineAndStatusOne) {
    for (const Program& program : {promkit, pcidiag}) {
        SCOPED_TRACE(program.name);
        const test_support::DetachedRun run = test_support::run_without_terminal(options(program));
        ASSERT_FALSE(run.result.timed_out);
        EXPECT_TRUE(run.result.exited) << "signal " << run.result.signal;
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.err, std::string(program.name) +
                               ": standard input is not a terminal, and there is no controlling terminal to run on\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(TerminalKinds, UnusableTerminalTypeIsOneClearLineAndStatusOne) {
    const struct {
        std::string term;
        std::string message;
    } cases[] = {
        {"", "TERM is not set, so the type of the terminal is not known"},
        {"dumb", "the terminal type \"dumb\" cannot show a full screen (check TERM)"},
        {"nosuch", "the terminal type \"nosuch\" has no terminfo entry (check TERM)"},
        // The name reaches the terminal without its control characters.
        {"x\033[2J\033[31m", "the terminal type \"x?[2J?[31m\" has no terminfo entry (check TERM)"},
    };
    for (const Program& program : {promkit, pcidiag}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " TERM=" + c.term);
            PtyTerminal::Options o = options(program);
            o.term = c.term;
            PtyTerminal t(o);
            const ExitResult end = t.wait_exit();
            EXPECT_TRUE(end.exited) << "signal " << end.signal;
            EXPECT_EQ(end.status, 1);
            // One line, then nothing: no screen was drawn.
            EXPECT_EQ(t.row_text(0).substr(0, t.row_text(0).find_last_not_of(' ') + 1),
                      std::string(program.name) + ": " + c.message)
                << t.screen_text();
            EXPECT_EQ(t.row_text(1), std::string(80, ' ')) << t.screen_text();
            EXPECT_EQ(t.colour_at(0, 0).foreground, -1);
            EXPECT_TRUE(t.restored());
        }
    }
}

TEST_F(TerminalKinds, HangUpSignalEndsWithTheTerminalRestored) {
    for (const Program& program : {promkit, pcidiag}) {
        SCOPED_TRACE(program.name);
        PtyTerminal t(options(program));
        wait_for_first_screen(t, program);
        EXPECT_FALSE(t.restored());
        t.signal(SIGHUP);
        const ExitResult end = t.wait_exit();
        EXPECT_EQ(end.signal, SIGHUP);
        EXPECT_TRUE(t.restored());
    }
}

// The terminal closes: the program gets the hang-up signal, or, started
// to ignore it, finds its input ended. Either way it ends, and soon.
TEST_F(TerminalKinds, TerminalThatGoesAwayEndsTheProgram) {
    for (const Program& program : {promkit, pcidiag}) {
        for (const bool ignoring_hang_up : {false, true}) {
            for (const bool input_from_null : {false, true}) {
                SCOPED_TRACE(std::string(program.name) + (ignoring_hang_up ? ", hang-up ignored" : "") +
                             (input_from_null ? ", input from /dev/null" : ""));
                PtyTerminal::Options o = options(program);
                o.ignore_hang_up = ignoring_hang_up;
                o.input_from_null = input_from_null;
                PtyTerminal t(o);
                wait_for_first_screen(t, program);
                t.hang_up();
                const ExitResult end = t.wait_exit(std::chrono::seconds(5));
                EXPECT_FALSE(end.timed_out);
                EXPECT_EQ(end.signal, SIGHUP);
            }
        }
    }
}

// The screen demo waiting for a terminal too small to be enlarged: with the
// hang-up ignored, the ended input alone ends the wait.
TEST(TerminalGoingAway, EndsTheWaitForASize) {
    PtyTerminal::Options o;
    o.argv = {SCREEN_DEMO_PATH};
    o.rows = 20;
    o.columns = 60;
    o.ignore_hang_up = true;
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text("Enlarge it to go on")) << t.screen_text();
    t.hang_up();
    const ExitResult end = t.wait_exit(std::chrono::seconds(5));
    EXPECT_FALSE(end.timed_out);
    EXPECT_EQ(end.signal, SIGHUP);
}

}  // namespace
