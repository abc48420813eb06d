// The real pcidiag on a pseudo-terminal, on a default simulated machine of
// its own: what a person sees from the banner to the main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "screen/keys.h"
#include "testing/pty_terminal.h"
#include "testing/temp_folder.h"

using test_support::PtyTerminal;
namespace key = screen::key;

namespace {

class PcidiagTerminal : public ::testing::Test {
protected:
    PtyTerminal::Options options() const {
        PtyTerminal::Options o;
        o.argv = {PCIDIAG_PATH};
        o.directory = folder.path().string();
        o.env = {{"XDG_STATE_HOME", (folder.path() / "state").string()}, {"T720X_MACHINE", ""}};
        return o;
    }
    test_support::TempFolder folder;
};

// pcidiag writes a screen as a console does, top to bottom, and leaves the
// cursor just after the text it wrote last. The terminal receives the screen
// in pieces, so a screen is there only when that text stands at its place
// with the cursor after it.
bool screen_ends_with(const PtyTerminal& t, int row, int col, const std::string& last) {
    return t.shows_at(row, col, last) && t.cursor_row() == row &&
           t.cursor_col() == col + static_cast<int>(last.size());
}

bool wait_for_screen_end(PtyTerminal& t, int row, int col, const std::string& last) {
    return t.wait_for([&] { return screen_ends_with(t, row, col, last); });
}

TEST_F(PcidiagTerminal, StartsThroughTheScanToTheMainMenuAndQuits) {
    PtyTerminal t(options());
    ASSERT_TRUE(wait_for_screen_end(t, 22, 0, "Press any key...")) << t.screen_text();
    EXPECT_EQ(t.row_text(12).substr(0, 39), std::string(25, ' ') + "KELDMONT CORP.");

    // The scan fills the screen and scrolls: its prompt ends up on the last row.
    t.send_key(key::enter);
    ASSERT_TRUE(wait_for_screen_end(t, 24, 0, "Press any key...")) << t.screen_text();
    EXPECT_EQ(t.row_text(22).substr(0, 21), "PCI Linkwright found.");
    EXPECT_TRUE(t.contains("Using default VID & DID for KELD PCI Linkwright..."));

    t.send_key(key::space);
    ASSERT_TRUE(wait_for_screen_end(t, 7, 19, "q. exit program")) << t.screen_text();
    EXPECT_EQ(t.row_text(2).substr(22, 19), "KELD PCI Linkwright");
    EXPECT_EQ(t.row_text(3).substr(20, 22), std::string(22, '-'));
    EXPECT_EQ(t.row_text(4).substr(19, 26), "1. Configuration registers");

    t.send_key(key::of_char('q'));
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
}

TEST_F(PcidiagTerminal, RunsAWholeDiagnosticsPassAndReturnsToTheMenu) {
    PtyTerminal t(options());
    ASSERT_TRUE(wait_for_screen_end(t, 22, 0, "Press any key...")) << t.screen_text();
    t.send_key(key::enter);
    ASSERT_TRUE(wait_for_screen_end(t, 24, 0, "Press any key...")) << t.screen_text();
    t.send_key(key::space);
    ASSERT_TRUE(wait_for_screen_end(t, 7, 19, "q. exit program")) << t.screen_text();

    t.send_key(key::of_char('3'));
    ASSERT_TRUE(wait_for_screen_end(t, 24, 0, "Total Diagnostic Errors : 00")) << t.screen_text();
    EXPECT_EQ(t.row_text(21).substr(0, 49), "OMB Test 1 : Testing OMB bytes and MBEF... Passed");
    EXPECT_EQ(t.row_text(22).substr(0, 19), "OMB Test 2 : Passed");
    EXPECT_EQ(t.row_text(23).substr(0, 54), "FIFO Test 1 : Reading FIFO on loop-back mode... Passed");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "diagnos.err"));

    // Back at the menu, every row of the pass is gone, in whatever order
    // the terminal chose to clear them.
    t.send_key(key::space);
    ASSERT_TRUE(t.wait_for([&] {
        return screen_ends_with(t, 7, 19, "q. exit program") && !t.contains("Total Diagnostic Errors");
    })) << t.screen_text();
    t.send_key(key::of_char('q'));
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
}

TEST_F(PcidiagTerminal, UnopenableMachineIsOneLineBeforeAnyScreen) {
    PtyTerminal::Options o = options();
    o.env = {{"T720X_MACHINE", (folder.path() / "missing.json").string()}};
    PtyTerminal t(o);
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_NE(end.status, 0);
    EXPECT_TRUE(t.contains("pcidiag: ")) << t.screen_text();
    EXPECT_FALSE(t.alternate_screen());
}

}  // namespace
