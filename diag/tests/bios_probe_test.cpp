/*
 * Runs the start-up BIOS probe on simulated machines that differ in the mechanism bits they
 * report, and compares the printed rows word for word. The second test lets the device listing
 * follow on the same screen, because it depends on where the probe leaves the cursor.
 */
#include "diag/bios_probe.h"

#include <gtest/gtest.h>

#include "diag/device_listing.h"
#include "sim_fixture.h"

namespace diag::testing {
namespace {

class BiosProbe : public SimTest {};

TEST_F(BiosProbe, ReportShowsLevelLastBusMechanismAndSpecialCycles) {
    // Bits 0 and 1 report mechanisms 1 and 2, bits 4 and 5 their special cycles. Mechanism 1 wins
    // when both are set (0x13), and only the chosen mechanism's own special cycle bit counts: 0x21
    // has mechanism 1 with the bit of mechanism 2, so none is found.
    struct Case {
        const char* mechanism_bits;
        const char* mechanism_line;
        const char* special_cycle_line;
    } cases[] = {
        {"0x11", "Configuration Mechanism : #01", "Special Cycle Supported"},
        {"0x22", "Configuration Mechanism : #02", "Special Cycle Supported"},
        {"0x12", "Configuration Mechanism : #02", "No Special Cycle Support Found"},
        {"0x01", "Configuration Mechanism : #01", "No Special Cycle Support Found"},
        {"0x21", "Configuration Mechanism : #01", "No Special Cycle Support Found"},
        {"0x13", "Configuration Mechanism : #01", "Special Cycle Supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mechanism_bits);
        machine.reset();
        open_machine(machine_with({blank_board(5)},
                                  {{"hardware_mechanism", c.mechanism_bits}, {"interface_level", "2.10"}, {"last_bus", 3}}));
        fresh_state();
        ASSERT_EQ(run_program(probe_pci_bios), -1);
        const std::vector<std::string> expected = {
            "",
            "Searching for PCI BIOS...",
            "PCI BIOS found.",
            "",
            "PCI BIOS Information:",
            "Interface Level : 02.10",
            "Last PCI bus number : 03",
            c.mechanism_line,
            c.special_cycle_line,
            "",
        };
        const std::vector<std::string> rows = screen_rows(screen_now());
        // The tenth row is blank and holds the cursor, so the next output starts on a line of its
        // own.
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 10), expected);
        EXPECT_EQ(screen_now().cursor_row(), 9);
        EXPECT_EQ(screen_now().cursor_col(), 0);
    }
}

// The special cycle line is 30 characters long and gets no line break here. "Device Typ" fills
// columns 30 to 39 after it, and the description, placed at column 40, overwrites the rest.
TEST_F(BiosProbe, WithoutMechanismTheListingRunsOnFromTheLastLine) {
    open_machine(machine_with({generic_device(0, 2, 0x5A11, 0x0003, 0x03, 0x00)},
                              {{"hardware_mechanism", "0x00"}}));
    fresh_state();
    ASSERT_EQ(run_program(probe_pci_bios), -1);
    ASSERT_EQ(run_program(list_pci_devices), -1);
    const std::vector<std::string> rows = screen_rows(screen_now());
    EXPECT_EQ(rows[7], "No Configuration Mechanism Supported");
    // The block's first line goes on after the report, and its description
    // column falls inside what was written there.
    EXPECT_EQ(rows[8], std::string("No Special Cycle Support FoundDevice Typ") + "Description : VGA-compatible Controller");
    EXPECT_EQ(rows[9].rfind("Vendor ID   : 5A11", 0), 0u) << rows[9];
}

}  // namespace
}  // namespace diag::testing
