// The real t720x on a pseudo-terminal: the progress bar is drawn while the
// boards are written and taken off before the results; without a terminal
// there is no bar, only the results.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/pty_terminal.h"
#include "testing/temp_folder.h"

namespace {

using test_support::PtyTerminal;

// Two blank boards with a part large enough that the write takes a while.
std::string make_machine(const std::filesystem::path& folder) {
    const auto description = folder / "machine.json";
    std::ofstream(description) << R"({"devices": [
        {"kind": "t720x", "slot": 5, "nvram": {"part": "AT29C256", "file": "a.nvram"}},
        {"kind": "t720x", "slot": 6, "nvram": {"part": "AT29C256", "file": "b.nvram"}}]})";
    std::vector<char> image(32768, 0x5A);
    // The default image's IDs and registers in I/O space at 40h.
    const unsigned char config[] = {0x4C, 0x4B, 0x00, 0x72, 0x00, 0xE0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0,
                                    0xC1, 0xFF, 0x4C, 0x4B};
    std::fill(image.begin() + 0x40, image.begin() + 0x80, 0);
    std::copy(std::begin(config), std::end(config), image.begin() + 0x40);
    std::ofstream(folder / "rom.bin", std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    return description.string();
}

PtyTerminal::Options write_all_boards(const std::filesystem::path& folder) {
    PtyTerminal::Options o;
    o.argv = {T720X_PATH, "device", "write", (folder / "rom.bin").string(), "--part", "AT29C256", "--all-boards",
              "--verify", "full", "--machine", make_machine(folder)};
    o.directory = folder.string();
    return o;
}

const char* const results[] = {
    "00:05  AT29C256  verified: 32768 bytes written, all read back",
    "00:06  AT29C256  verified: 32768 bytes written, all read back",
    "2 boards: 2 verified",
};

TEST(T720xTerminal, TheProgressBarIsDrawnWhileTheBoardsAreWrittenAndTakenOffAfter) {
    test_support::TempFolder folder;
    PtyTerminal t(write_all_boards(folder.path()));
    EXPECT_TRUE(t.wait_for_text("writing   [", std::chrono::seconds(60))) << t.screen_text();
    EXPECT_TRUE(t.wait_for_text_at(2, 0, results[2], std::chrono::seconds(120))) << t.screen_text();
    const test_support::ExitResult end = t.wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.status, 0);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(t.shows_at(row, 0, results[row])) << t.screen_text();
    EXPECT_FALSE(t.contains("writing")) << t.screen_text();
    EXPECT_FALSE(t.contains("verifying")) << t.screen_text();
}

// Ctrl-C as a user types it: the terminal's line discipline signals the
// program, which ends every board between bursts and says where each stands.
TEST(T720xTerminal, CtrlCStopsTheBoardsAndSaysWhereEachStands) {
    test_support::TempFolder folder;
    PtyTerminal t(write_all_boards(folder.path()));
    ASSERT_TRUE(t.wait_for_text("writing   [", std::chrono::seconds(60))) << t.screen_text();
    t.send("\x03");
    const test_support::ExitResult end = t.wait_exit(std::chrono::seconds(30));
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.status, 130);
    t.settle();
    for (int row = 0; row < 2; ++row) {
        EXPECT_NE(t.row_text(row).find("AT29C256  INTERRUPTED: "), std::string::npos) << t.screen_text();
        EXPECT_NE(t.row_text(row).find(" of 32768 bytes written"), std::string::npos) << t.screen_text();
    }
    EXPECT_TRUE(t.shows_at(2, 0, "2 boards: 0 verified, 2 INTERRUPTED")) << t.screen_text();
    EXPECT_FALSE(t.contains("writing")) << t.screen_text();
}

TEST(T720xTerminal, WithoutATerminalOnlyTheResults) {
    test_support::TempFolder folder;
    const auto run = test_support::run_without_terminal(write_all_boards(folder.path()), std::chrono::seconds(120));
    ASSERT_TRUE(run.result.exited) << "signal " << run.result.signal;
    EXPECT_EQ(run.result.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(results[0]) + "\n" + results[1] + "\n" + results[2] + "\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
