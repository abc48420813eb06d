// pcidiag's listing of a dump against what lspci says of the same dump: the
// same functions, found the way the listing walks the class codes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "linux_listing.h"
#include "machine/linux/linux_machine.h"
#include "testing/temp_folder.h"

namespace diag::testing {
namespace {

const std::filesystem::path virtual_pc_dump = std::filesystem::path(LINUX_TEST_DATA) / "virtual_pc.lspci-x";

// One function of a dump in the form of lspci -x: the slot line, four rows of 16 bytes, and a
// blank line that ends the entry. Only row 00 varies. Its bytes are little-endian, so "86 80 37
// 12" is vendor 8086, device 1237, and its bytes 9 to 11 are programming interface, sub-class and
// base class.
std::string dump_entry(const std::string& slot, const std::string& first_line) {
    return slot + " Some device: Some maker\n00: " + first_line +
           "\n10: 01 e0 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
           "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
           "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n\n";
}

class LinuxDumpListing : public ::testing::Test {
protected:
    std::vector<ListedDevice> listing_of(const std::filesystem::path& dump) {
        std::ostringstream notes;
        auto m = machine::linux_hw::open_dump_machine(dump, notes);
        EXPECT_TRUE(m) << m.error();
        // The failure is already recorded above; the empty list keeps a machine that did not open
        // from being dereferenced.
        if (!m) return {};
        return list_devices(display, **m);
    }

    test_support::TempFolder temp;
    screen::HeadlessDisplay display;
};

TEST_F(LinuxDumpListing, TheVirtualPcsDumpListsWhatLspciSaysOfIt) {
    const std::vector<ListedDevice> listed = listing_of(virtual_pc_dump);
    const std::vector<ListedDevice> expected = listing_lspci_expects("-F " + quoted(virtual_pc_dump.string()));
    // Checked before the comparison, so that two empty lists cannot pass as equal.
    ASSERT_EQ(expected.size(), 2u) << "the Ethernet controller and the host bridge";
    EXPECT_EQ(identities(listed), expected);
    ASSERT_EQ(listed.size(), 2u);
    // Writes change nothing in a dump, so the sizing reads the address back.
    EXPECT_EQ(listed[0].base_address, "00100004, Memory Space, Locate anywhere (64), 00100004");
}

TEST_F(LinuxDumpListing, ADumpOfOurOwnWithFunctionsTheWalkPassesBy) {
    const std::filesystem::path dump = temp.path() / "pc.dump";
    // The stream is a temporary that closes at the end of this statement, so the whole dump is on
    // disk before the listing and lspci open it.
    std::ofstream(dump) << dump_entry("00:00.0", "86 80 37 12 06 00 00 00 02 00 00 06 00 00 00 00")  // host bridge
                        << dump_entry("00:1e.0", "86 80 4e 24 06 00 00 00 02 00 04 06 00 00 01 00")  // PCI bridge
                        << dump_entry("00:1f.0", "86 80 38 12 06 00 00 00 02 00 01 06 00 00 80 00")  // ISA bridge
                        << dump_entry("00:1f.2", "86 80 20 29 07 00 00 00 02 8a 01 01 00 00 00 00")  // IDE, 8Ah
                        << dump_entry("00:1f.3", "86 80 21 29 07 00 00 00 02 00 00 01 00 00 00 00")  // SCSI
                        << dump_entry("03:00.0", "4c 4b 00 72 07 00 00 00 02 00 00 02 00 00 00 00")  // Ethernet
                        << dump_entry("03:01.0", "4c 4b 01 72 07 00 00 00 02 00 00 02 00 00 00 00")  // a second one
                        << dump_entry("0001:00:00.0", "4c 4b 02 72 07 00 00 00 02 00 00 03 00 00 00 00");
    const std::vector<ListedDevice> listed = listing_of(dump);
    const std::vector<ListedDevice> expected = listing_lspci_expects("-F " + quoted(dump.string()));
    EXPECT_EQ(identities(listed), expected);
    std::vector<std::string> ids;
    for (const ListedDevice& b : listed) ids.push_back(b.ids + " " + b.bus + ":" + b.devfn);
    // Base class 01 gives the SCSI function at sub-class 00 and stops at 01, where the IDE
    // function has interface 8Ah. Class 02 gives only the first Ethernet function. Class 06 gives
    // 00 and 01 and stops at the missing 02, so the bridge at 04 is not reached. The display
    // function is in domain 1. Slot 1f.3 becomes 1F * 8 + 3 = FB.
    EXPECT_EQ(ids, (std::vector<std::string>{"8086 2921 00:FB", "4B4C 7200 03:00", "8086 1237 00:00",
                                             "8086 1238 00:F8"}));
}

}  // namespace
}  // namespace diag::testing
