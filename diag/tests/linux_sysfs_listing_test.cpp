// pcidiag on a copy of a live PC's sysfs tree: its listing turns off every
// listed function's decoding and sizes its first base address register, yet
// leaves every file of what the kernel's drivers own, of the bridges and of
// the firmware's display as it was, and shows their true sizes; the board,
// which has no driver, is sized for real.
#include <gtest/gtest.h>

#include <sstream>

#include "diag/pcidiag.h"
#include "linux_listing.h"
#include "machine/linux/linux_machine.h"
#include "machine/linux/tests/sysfs_tree.h"
#include "screen/keys.h"
#include "testing/program_run.h"
#include "testing/temp_folder.h"

namespace diag::testing {
namespace {

namespace linux_hw = machine::linux_hw;
namespace key = screen::key;

using Snapshot = linux_hw::testing::SysfsTree::Snapshot;

const char* const board = "0000:00:05.0";

// The files that were written, or whose bytes differ.
std::vector<std::string> changed(const Snapshot& before, const Snapshot& after) {
    std::vector<std::string> paths;
    for (const auto& [path, state] : after) {
        const auto old = before.find(path);
        if (old == before.end() || !(old->second == state)) paths.push_back(path);
    }
    return paths;
}

class LinuxSysfsListing : public ::testing::Test {
protected:
    LinuxSysfsListing() : tree(folder.path() / "pc") {}

    std::unique_ptr<machine::Machine> open() {
        auto m = tree.open(ports, notes);
        EXPECT_TRUE(m) << m.error();
        return m ? std::move(*m) : nullptr;
    }

    test_support::CurrentFolder folder;  // pcidiag looks for its files here
    linux_hw::testing::SysfsTree tree;
    std::shared_ptr<std::vector<linux_hw::testing::PortAccess>> ports =
        std::make_shared<std::vector<linux_hw::testing::PortAccess>>();
    std::ostringstream notes;
    screen::HeadlessDisplay display;
};

TEST_F(LinuxSysfsListing, ShowsTrueSizesOfWhatItMayNotWriteAndSizesTheBoardForReal) {
    linux_hw::testing::add_usual_pc(tree);
    const Snapshot before = tree.snapshot();
    auto m = open();
    ASSERT_TRUE(m);
    const std::vector<ListedDevice> listed = list_devices(display, *m);
    const std::vector<ListedDevice> expected{
        {"Network Controller", "8086 10D3", "00020000", "00", "10",
         "00100004, Memory Space, Locate anywhere (64), FFFE0004"},
        {"Display Controller", "1234 1111", "00030000", "00", "08",
         "FD000008, Memory Space, Locate anywhere (32), FF000008"},
        {"Bridge Device", "8086 1237", "00060000", "00", "00",
         "00000000, Memory Space, Locate anywhere (32), 00000000"},
        // A plain file for a configuration space gives back the all-ones
        // write itself: it reached the file.
        {"Does not fit class codes", "4B4C 7200", "00FF0000", "00", "28", "0000E001, I/O Space, FFFFFFFF"},
    };
    EXPECT_EQ(listed, expected);
    m.reset();
    const std::string board_config = (tree.sysfs_root() / "bus/pci/devices" / board / "config").string();
    EXPECT_EQ(changed(before, tree.snapshot()), std::vector<std::string>{board_config}) << "only the board written";
    EXPECT_EQ(tree.snapshot(board).at(board_config).bytes, before.at(board_config).bytes) << "and restored";
    EXPECT_TRUE(ports->empty()) << "the listing touches no port";
}

TEST_F(LinuxSysfsListing, AWholeRunToTheMenuAndOutWritesOnlyTheBoard) {
    linux_hw::testing::add_usual_pc(tree);
    const Snapshot before = tree.snapshot();
    auto m = open();
    ASSERT_TRUE(m);
    display.record_key_waits(true);
    display.add_keys({key::space, key::enter, key::of_char('q')});
    EXPECT_EQ(test_support::run_program([&] { pcidiag_main(display, *m); }), 1);
    ASSERT_GE(display.key_wait_screens().size(), 2u);
    const screen::TextScreen& scan = display.key_wait_screens()[1];
    bool found = false;
    for (int r = 0; r < screen::rows; ++r) found = found || scan.row_text(r).rfind("PCI Linkwright found.", 0) == 0;
    EXPECT_TRUE(found) << scan.dump();
    m.reset();
    const Snapshot after = tree.snapshot();
    for (const std::string& path : changed(before, after)) {
        EXPECT_NE(path.find(board), std::string::npos) << path << " was written";
        EXPECT_EQ(after.at(path).bytes, before.at(path).bytes) << path;
    }
    EXPECT_EQ(notes.str(), "");
}

// The same on a copy of the tree of the PC the tests run on: its real
// configuration spaces and resource tables, listed as lspci lists the copy.
TEST_F(LinuxSysfsListing, ACopyOfThisPcsTreeListsAsLspciSeesItAndOnlyDriverlessFunctionsAreWritten) {
    if (tree.copy_functions_of("/sys/bus/pci/devices") == 0) GTEST_SKIP() << "this PC shows no PCI functions";
    const Snapshot before = tree.snapshot();
    auto m = open();
    ASSERT_TRUE(m);
    const std::vector<ListedDevice> listed = list_devices(display, *m);
    // More blocks than a screen holds scroll the first ones away.
    if (listed.size() <= 4) {
        EXPECT_EQ(identities(listed), listing_lspci_expects("-A linux-sysfs -O sysfs.path=" +
                                                            quoted((tree.sysfs_root() / "bus" / "pci").string())));
    }
    m.reset();
    const Snapshot after = tree.snapshot();
    for (const std::string& path : changed(before, after)) {
        const std::filesystem::path function = std::filesystem::path(path).parent_path();
        EXPECT_FALSE(std::filesystem::is_symlink(function / "driver")) << path << " is a driver's and was written";
        EXPECT_NE(before.at((function / "class").string()).bytes.substr(0, 4), "0x06") << path << " is a bridge's";
        EXPECT_EQ(after.at(path).bytes, before.at(path).bytes) << path;
    }
}

}  // namespace
}  // namespace diag::testing
