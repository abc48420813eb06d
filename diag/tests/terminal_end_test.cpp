// What the real pcidiag leaves on the terminal when it ends: the last screen
// of an end that stops with a message, once, below the shell's own text;
// nothing of an end that clears the screen first.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "screen/keys.h"
#include "testing/pty_terminal.h"
#include "testing/temp_folder.h"

using test_support::PtyTerminal;
namespace key = screen::key;

namespace {

int occurrences(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

bool blank(const PtyTerminal& t) { return t.screen_text().find_first_not_of(" \n") == std::string::npos; }

// The piece a screen draws last stands at its place, the cursor after it.
bool wait_for_screen_end(PtyTerminal& t, int row, int col, const std::string& last) {
    return t.wait_for([&] {
        return t.shows_at(row, col, last) && t.cursor_row() == row &&
               t.cursor_col() == col + static_cast<int>(last.size());
    });
}

TEST(PcidiagTerminalEnd, MessageOfAnUnclearedEndStaysAndAClearedEndLeavesNothing) {
    struct Case {
        const char* term;
        bool alternate_screen;  // the terminal has one, so the text is written out again after it
    } cases[] = {{"xterm-256color", true}, {"screen", true}, {"vt100", false}, {"linux", false}};
    for (const Case& c : cases) {
        for (const bool uncleared : {true, false}) {
            SCOPED_TRACE(std::string(c.term) + (uncleared ? ", no PCI BIOS" : ", q at the main menu"));
            test_support::TempFolder folder;
            PtyTerminal::Options o;
            o.argv = {PCIDIAG_PATH};
            o.term = c.term;
            o.directory = folder.path().string();
            o.env = {{"XDG_STATE_HOME", (folder.path() / "state").string()}, {"T720X_MACHINE", ""}};
            if (uncleared) {
                const std::string description = (folder.path() / "no-bios.json").string();
                std::ofstream(description) << R"({"bios": {"present": false}, "devices": []})";
                o.env[1].second = description;
            }
            PtyTerminal t(o);
            ASSERT_TRUE(wait_for_screen_end(t, 22, 0, "Press any key...")) << t.screen_text();
            t.send_key(key::space);
            if (uncleared) {
                ASSERT_TRUE(wait_for_screen_end(t, 3, 0, "Press any key...")) << t.screen_text();
                t.send_key(key::of_char('z'));
            } else {
                ASSERT_TRUE(wait_for_screen_end(t, 24, 0, "Press any key...")) << t.screen_text();
                t.send_key(key::space);
                ASSERT_TRUE(wait_for_screen_end(t, 7, 19, "q. exit program")) << t.screen_text();
                t.send_key(key::of_char('q'));
            }
            const test_support::ExitResult end = t.wait_exit();
            ASSERT_TRUE(end.exited) << "signal " << end.signal;
            EXPECT_EQ(end.status, 1);
            t.settle();
            EXPECT_TRUE(t.restored());
            EXPECT_FALSE(t.alternate_screen());
            if (!uncleared) {
                EXPECT_TRUE(blank(t)) << t.screen_text();
                continue;
            }
            // The three lines in their order, each once: a terminal without
            // an alternate screen keeps them where they were drawn, and they
            // are not written a second time.
            const std::string shown = t.screen_text();
            EXPECT_EQ(occurrences(shown, "PCI BIOS not found."), 1) << shown;
            int row = 0;
            while (row < 25 && t.row_text(row).rfind("Searching for PCI BIOS...", 0) != 0) ++row;
            ASSERT_LT(row, 24) << shown;
            EXPECT_EQ(t.row_text(row + 1).rfind("PCI BIOS not found.", 0), 0u) << shown;
            EXPECT_EQ(t.row_text(row + 2).rfind("Press any key...", 0), 0u) << shown;
            // On a terminal with an alternate screen the text comes after the
            // program's screen has gone, from the top of the shell's screen.
            if (c.alternate_screen) {
                EXPECT_EQ(row, 0) << shown;
            }
        }
    }
}

// --help prints one line and ends with 0, without taking the terminal:
// on a terminal and into a pipe alike.
TEST(PcidiagHelp, PrintsItsUsageLineAndEndsWithStatusZero) {
    const std::string usage = "usage: pcidiag   (T720x board diagnostics, on the machine T720X_MACHINE names)";
    {
        PtyTerminal::Options o;
        o.argv = {PCIDIAG_PATH, "--help"};
        PtyTerminal t(o);
        const auto end = t.wait_exit();
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(t.row_text(0).rfind(usage, 0), 0u) << t.screen_text();
        EXPECT_FALSE(t.contains("Searching for PCI BIOS"));
    }
    FILE* out = ::popen((std::string(PCIDIAG_PATH) + " --help </dev/null").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char piece[256];
    while (std::fgets(piece, sizeof piece, out)) printed += piece;
    const int status = ::pclose(out);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(printed, usage + "\n");
}

}  // namespace
