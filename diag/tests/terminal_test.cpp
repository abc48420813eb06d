// The real pcidiag on a pseudo-terminal, on a default simulated machine of
// its own: what a person sees from the banner to the main menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/pty_terminal.h"
#include "screen/keys.h"

using test_support::PtyTerminal;
namespace key = screen::key;

namespace {

class PcidiagTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pcidiag-term-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    PtyTerminal::Options options() const {
        PtyTerminal::Options o;
        o.argv = {PCIDIAG_PATH};
        o.directory = folder.string();
        o.env = {{"XDG_STATE_HOME", (folder / "state").string()}, {"T720X_MACHINE", ""}};
        return o;
    }
    std::filesystem::path folder;
};

TEST_F(PcidiagTerminal, StartsThroughTheScanToTheMainMenuAndQuits) {
    PtyTerminal t(options());
    ASSERT_TRUE(t.wait_for_text("KELDMONT CORP.")) << t.screen_text();
    EXPECT_EQ(t.row_text(12).substr(0, 39), std::string(25, ' ') + "KELDMONT CORP.");
    EXPECT_EQ(t.row_text(22).substr(0, 16), "Press any key...");

    t.send_key(key::enter);
    ASSERT_TRUE(t.wait_for_text("PCI Linkwright found.")) << t.screen_text();
    t.settle();
    EXPECT_TRUE(t.contains("Using default VID & DID for KELD PCI Linkwright..."));
    EXPECT_TRUE(t.contains("Press any key..."));

    t.send_key(key::space);
    ASSERT_TRUE(t.wait_for_text("q. exit program")) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row_text(2).substr(22, 19), "KELD PCI Linkwright");
    EXPECT_EQ(t.row_text(3).substr(20, 22), std::string(22, '-'));
    EXPECT_EQ(t.row_text(4).substr(19, 26), "1. Configuration registers");
    EXPECT_EQ(t.row_text(7).substr(19, 15), "q. exit program");
    EXPECT_EQ(t.cursor_row(), 7);
    EXPECT_EQ(t.cursor_col(), 34);

    t.send_key(key::of_char('q'));
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
}

TEST_F(PcidiagTerminal, RunsAWholeDiagnosticsPassAndReturnsToTheMenu) {
    PtyTerminal t(options());
    ASSERT_TRUE(t.wait_for_text("KELDMONT CORP.")) << t.screen_text();
    t.send_key(key::enter);
    ASSERT_TRUE(t.wait_for_text("PCI Linkwright found.")) << t.screen_text();
    t.send_key(key::space);
    ASSERT_TRUE(t.wait_for_text("3. Run Diagnostics")) << t.screen_text();

    t.send_key(key::of_char('3'));
    ASSERT_TRUE(t.wait_for_text("Total Diagnostic Errors : 00")) << t.screen_text();
    t.settle();
    EXPECT_EQ(t.row_text(21).substr(0, 49), "OMB Test 1 : Testing OMB bytes and MBEF... Passed");
    EXPECT_EQ(t.row_text(22).substr(0, 19), "OMB Test 2 : Passed");
    EXPECT_EQ(t.row_text(23).substr(0, 54), "FIFO Test 1 : Reading FIFO on loop-back mode... Passed");
    EXPECT_EQ(t.row_text(24).substr(0, 28), "Total Diagnostic Errors : 00");
    EXPECT_EQ(t.cursor_row(), 24);
    EXPECT_EQ(t.cursor_col(), 28);
    EXPECT_TRUE(std::filesystem::exists(folder / "diagnos.err"));

    t.send_key(key::space);
    ASSERT_TRUE(t.wait_for_text("q. exit program")) << t.screen_text();
    t.settle();
    EXPECT_FALSE(t.contains("Total Diagnostic Errors"));
    t.send_key(key::of_char('q'));
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
}

TEST_F(PcidiagTerminal, UnopenableMachineIsOneLineBeforeAnyScreen) {
    PtyTerminal::Options o = options();
    o.env = {{"T720X_MACHINE", (folder / "missing.json").string()}};
    PtyTerminal t(o);
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    EXPECT_NE(end.status, 0);
    EXPECT_TRUE(t.contains("pcidiag: ")) << t.screen_text();
    EXPECT_FALSE(t.alternate_screen());
}

}  // namespace
