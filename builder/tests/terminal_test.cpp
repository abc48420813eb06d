// The real promkit on a pseudo-terminal, on a simulated machine of its own:
// what a person sees, from the frame to the ways out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/promkit_texts.h"
#include "testing/pty_terminal.h"
#include "testing/temp_folder.h"
#include "screen/keys.h"

using test_support::ExitResult;
using test_support::PtyTerminal;
namespace key = screen::key;

namespace {

class PromkitTerminal : public ::testing::Test {
protected:
    PtyTerminal::Options options(std::vector<std::string> arguments = {}) const {
        PtyTerminal::Options o;
        o.argv = {PROMKIT_PATH};
        o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
        o.directory = folder.string();
        o.env = {{"XDG_STATE_HOME", (folder / "state").string()}, {"T720X_MACHINE", ""}};
        return o;
    }
    // A machine with no PCI devices and this much free memory.
    std::string machine_with_free_memory(unsigned bytes) const {
        const std::filesystem::path file = folder / "machine.json";
        std::ofstream(file) << "{ \"free_memory\": " << bytes << ", \"devices\": [] }\n";
        return file.string();
    }
    static bool restored(const PtyTerminal& t) {
        const termios m = t.modes();
        return !t.alternate_screen() && t.cursor_visible() && (m.c_lflag & ICANON) && (m.c_lflag & ECHO);
    }
    static void expect_colour(const PtyTerminal& t, int row, int col, int foreground, int background) {
        const auto c = t.colour_at(row, col);
        EXPECT_EQ(c.foreground, foreground) << row << "," << col;
        EXPECT_EQ(c.background, background) << row << "," << col;
    }
    test_support::TempFolder temp;
    const std::filesystem::path folder = temp.path();
};

using test_support::promkit_status_line;
using test_support::repeat;
using test_support::shade;

// The terminal gets a screen's rows from the top down, so the status line
// on the bottom row is the last of the first screen to arrive.
bool wait_for_main_menu(PtyTerminal& t) {
    return t.wait_for([&] { return t.contains("[ Main Menu ]") && t.shows_at(24, 0, promkit_status_line); });
}

TEST_F(PromkitTerminal, ShowsTheFrameAndEndsOnEscRestoringTheTerminal) {
    PtyTerminal t(options());
    ASSERT_TRUE(wait_for_main_menu(t)) << t.screen_text();
    EXPECT_EQ(t.row_text(24), promkit_status_line);
    EXPECT_EQ(t.row_text(0), repeat(shade, 80));
    EXPECT_EQ(t.char_at(1, 12), U'\u250C');
    EXPECT_TRUE(t.row_text(2).find("Welcome to the Keldmont Corp's") != std::string::npos);
    EXPECT_TRUE(t.row_text(3).find("T720x Non-Volatile Memory Builder!") != std::string::npos);
    EXPECT_EQ(t.char_at(8, 20), U'\u250C');
    EXPECT_TRUE(t.row_text(16).find("Write to Device") != std::string::npos);

    // Terminal colours are in ANSI order: PC red (4) is 1, cyan (3) is 6.
    expect_colour(t, 0, 0, 9, 6);      // 3Ch background
    expect_colour(t, 24, 1, 7, 1);     // 47h status line
    expect_colour(t, 2, 25, 15, 5);    // 5Fh welcome text
    expect_colour(t, 1, 12, 9, 5);     // 5Ch welcome border
    expect_colour(t, 8, 20, 14, 4);    // 1Bh menu frame
    expect_colour(t, 10, 31, 4, 6);    // 31h bar on "Load Memory Image"
    expect_colour(t, 12, 31, 11, 4);   // 1Eh the S of "Save Memory Image"
    expect_colour(t, 12, 32, 14, 4);   // 1Bh the rest of it
    // The default machine carries a board, so "Write to Device" is there.
    expect_colour(t, 16, 31, 11, 4);   // 1Eh the W of "Write to Device"
    expect_colour(t, 16, 32, 14, 4);   // 1Bh the rest of it
    expect_colour(t, 9, 61, 7, 0);     // 07h the menu's shadow

    t.send_key(key::esc);
    const ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(restored(t));
}

TEST_F(PromkitTerminal, WrongArgumentPrintsTheSyntaxWithoutTakingTheTerminal) {
    PtyTerminal t(options({"-b", "x"}));
    const ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 2);
    EXPECT_TRUE(t.contains("Syntax:  PROMKIT -switches]")) << t.screen_text();
    EXPECT_TRUE(t.contains("-m = force monochrome text attributes"));
    EXPECT_FALSE(t.contains(shade));
    EXPECT_TRUE(restored(t));
}

TEST_F(PromkitTerminal, QuitQuestionOnAltX) {
    PtyTerminal t(options({"-bcm"}));
    ASSERT_TRUE(wait_for_main_menu(t)) << t.screen_text();
    t.send_key(key::alt_x);
    ASSERT_TRUE(t.wait_for_text("Quit, are you sure? Y")) << t.screen_text();
    t.send_key(key::of_char('n'));
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("Quit, are you sure?"); })) << t.screen_text();
    EXPECT_TRUE(t.contains("[ Main Menu ]"));
    t.send_key(key::alt_x);
    ASSERT_TRUE(t.wait_for_text("Quit, are you sure? Y")) << t.screen_text();
    t.send_key(key::of_char('y'));
    const ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(restored(t));
}

TEST_F(PromkitTerminal, DisplayMemoryImageAndHelpBesideTheProgram) {
    PtyTerminal t(options());
    ASSERT_TRUE(wait_for_main_menu(t)) << t.screen_text();
    t.send_key(key::of_char('d'));
    // The window's shadow reaches lowest, to row 22 beside and under it: it
    // arrives after the prompt.
    ASSERT_TRUE(t.wait_for([&] {
        const auto shadow = t.colour_at(22, 57);
        return t.shows_at(20, 35, "Press a key") && shadow.foreground == 7 && shadow.background == 0;
    })) << t.screen_text();
    EXPECT_TRUE(t.row_text(4).find("00 00 e0 00 - 04h") != std::string::npos);
    EXPECT_TRUE(t.row_text(18).find("00 00 01 ff - 3Ch") != std::string::npos);
    t.send_key(key::alt_x);
    ASSERT_TRUE(t.wait_for_text("Quit, are you sure?")) << t.screen_text();
    t.send_key(key::of_char('n'));
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("Quit, are you sure?"); }));
    EXPECT_TRUE(t.contains("[ Display Memory Image ]"));
    t.send_key(key::space);
    ASSERT_TRUE(t.wait_for_text("[ Main Menu ]")) << t.screen_text();

    // The help file is found beside the program, not in the current folder.
    t.send_key(key::f1);
    ASSERT_TRUE(t.wait_for_text("[ Help ]")) << t.screen_text();
    EXPECT_TRUE(t.wait_for_text("Shows the image as sixteen double words")) << t.screen_text();
    t.send_key(key::esc);
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("[ Help ]"); }));
    t.send_key(key::esc);
    EXPECT_EQ(t.wait_exit().status, 0);
}

TEST_F(PromkitTerminal, TooLittleMemoryShowsTheBoxThenTheMessageAfterTheEnd) {
    PtyTerminal::Options o = options();
    o.env = {{"T720X_MACHINE", machine_with_free_memory(10367)}};
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for_text("Insufficient memory available to continue!!!")) << t.screen_text();
    t.send_key(key::space);
    const ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 3);
    EXPECT_TRUE(t.contains("Memory allocation error")) << t.screen_text();
    EXPECT_TRUE(restored(t));
}

TEST_F(PromkitTerminal, UnopenableMachineIsOneLineBeforeAnyScreen) {
    PtyTerminal::Options o = options();
    o.env = {{"T720X_MACHINE", (folder / "missing.json").string()}};
    PtyTerminal t(o);
    const ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_NE(end.status, 0);
    EXPECT_TRUE(t.contains("promkit: ")) << t.screen_text();
    EXPECT_FALSE(t.alternate_screen());
}

}  // namespace
