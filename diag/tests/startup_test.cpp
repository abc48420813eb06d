// pcidiag from its start: banner, start-up scan, main menu and its ends.
#include <gtest/gtest.h>

#include "diag/main_menu.h"
#include "screen/keys.h"
#include "sim_fixture.h"

namespace diag::testing {
namespace {

namespace key = screen::key;

// The recorded screens are numbered by key wait: 0 is the banner, 1 the end of the start-up scan,
// 2 the first wait at the main menu.
class Startup : public SimTest {
protected:
    // Keys that take the default machine through the banner and the
    // start-up scan to the main menu.
    void to_main_menu() {
        open_default_machine();
        // Recording has to be on before the run, because wait_screen takes its screens from what
        // was recorded at each wait.
        display.record_key_waits(true);
        display.add_keys({key::space, key::enter});
    }
    const screen::TextScreen& wait_screen(std::size_t index) const { return display.key_wait_screens().at(index); }
};

// Each row is checked, and the default branch makes any row without a place of its own fail unless
// it is empty. Rows 13 and 14 are held only to their indent of 14 and to more than 20 columns, so
// at least seven columns follow the indent.
TEST_F(Startup, BannerStandsAtItsRowsWithPressAnyKeyBelowIt) {
    to_main_menu();
    display.add_key(key::of_char('q'));
    ASSERT_EQ(run_pcidiag(), 1);
    const std::vector<std::string> rows = screen_rows(wait_screen(0));
    for (int r = 0; r < screen::rows; ++r) {
        const std::string& row = rows[static_cast<std::size_t>(r)];
        switch (r) {
            case 12: EXPECT_EQ(row, std::string(14 + 11, ' ') + "KELDMONT CORP."); break;
            case 13:
            case 14:
                EXPECT_EQ(row.find_first_not_of(' '), 14u) << r;
                EXPECT_GT(row.size(), 20u) << r;
                break;
            case 22: EXPECT_EQ(row, "Press any key..."); break;
            default: EXPECT_EQ(row, "") << r;
        }
    }
    EXPECT_EQ(wait_screen(0).cursor_row(), 22);
    // The prompt is 16 characters long and starts at column 0, so the cursor stands just after it.
    EXPECT_EQ(wait_screen(0).cursor_col(), 16);
}

TEST_F(Startup, StartUpScanReportsAndWaitsBeforeTheMenu) {
    to_main_menu();
    display.add_key(key::of_char('q'));
    ASSERT_EQ(run_pcidiag(), 1);
    const screen::TextScreen& scan = wait_screen(1);
    EXPECT_TRUE(screen_has(scan, "Using default VID & DID for KELD PCI Linkwright..."));
    // The row is looked up, not fixed, since the device listing comes above it. The check below
    // stops the test on a negative result, before it is used to index the rows.
    const int found = row_starting_with(scan, "PCI Linkwright found.");
    ASSERT_GE(found, 0) << scan.dump();
    EXPECT_EQ(screen_rows(scan)[static_cast<std::size_t>(found + 1)], "");
    EXPECT_EQ(screen_rows(scan)[static_cast<std::size_t>(found + 2)], "Press any key...");
}

// The expected screen is built whole, so a stray character anywhere fails the comparison, not just
// a missing menu line.
TEST_F(Startup, MainMenuStandsAtItsRowsAndColumns) {
    to_main_menu();
    display.add_key(key::of_char('q'));
    ASSERT_EQ(run_pcidiag(), 1);
    screen::TextScreen expected;
    expected.put_text(2, 22, "KELD PCI Linkwright", 0x07);
    expected.put_text(3, 20, std::string(22, '-'), 0x07);
    expected.put_text(4, 19, "1. Configuration registers", 0x07);
    expected.put_text(5, 19, "2. Operation registers", 0x07);
    expected.put_text(6, 19, "3. Run Diagnostics", 0x07);
    expected.put_text(7, 19, "q. exit program", 0x07);
    // The last line starts at column 19 and has 15 characters, which puts the cursor at 34.
    expected.set_cursor(7, 34);
    const screen::TextScreen& menu = wait_screen(2);
    EXPECT_TRUE(menu.same_cells(expected)) << menu.dump();
    EXPECT_EQ(menu.cursor_row(), 7);
    EXPECT_EQ(menu.cursor_col(), 34);
}

TEST_F(Startup, QuitInEitherCaseClearsTheScreenAndEndsWithStatusOne) {
    for (char quit : {'q', 'Q'}) {
        SCOPED_TRACE(quit);
        // Both rounds put their machine in the same folder and type on the same display, so the
        // first round's are dropped before to_main_menu sets up the second.
        machine.reset();
        display = CountingDisplay{};
        to_main_menu();
        display.add_key(key::of_char(quit));
        ASSERT_EQ(run_pcidiag(), 1);
        EXPECT_TRUE(display.last().same_cells(screen::TextScreen{})) << display.last().dump();
        EXPECT_EQ(display.last().cursor_row(), 0);
        EXPECT_EQ(display.last().cursor_col(), 0);
    }
}

// The display notes its count of shown screens before it reads each key. Equal counts at waits 2,
// 3 and 4 therefore mean that neither Up nor x made the menu draw again.
TEST_F(Startup, MenuReadsPastAnArrowKeyWithoutDrawingAgain) {
    to_main_menu();
    display.add_keys({key::up, key::of_char('x'), key::of_char('q')});
    ASSERT_EQ(run_pcidiag(), 1);
    // Waits: banner, scan, menu (Up), menu (x), menu (q).
    const std::vector<std::size_t>& presents = display.presents_at_waits;
    // Checked first and fatally, because the lines below index up to wait 4.
    ASSERT_EQ(presents.size(), 5u);
    EXPECT_EQ(presents[3], presents[2]);
    EXPECT_EQ(presents[4], presents[2]);
    EXPECT_TRUE(wait_screen(4).same_cells(wait_screen(2)));
}

TEST_F(Startup, PageDownDoesNotPassForQuit) {
    // PgDn's scan code is 51h, "Q".
    to_main_menu();
    display.add_keys({key::pgdn, key::of_char('q')});
    ASSERT_EQ(run_pcidiag(), 1);
    // Had PgDn ended the program, the q would be left over and there would be three waits. Four
    // are the banner, the scan, PgDn and q.
    EXPECT_EQ(display.keys_left(), 0u);
    EXPECT_EQ(display.presents_at_waits.size(), 4u);
}

TEST_F(Startup, MissingPciBiosEndsAfterItsMessageWithoutClearing) {
    // Besides an absent BIOS, a set carry is enough to count as not found, alone or together with
    // the other faults. The same faults without carry let the start-up go on, as the next test
    // shows.
    const json faulty_bioses[] = {
        {{"present", false}},
        {{"faults", {"carry_set"}}},
        {{"faults", {"carry_set", "wrong_signature", "bad_status"}}},
    };
    for (const json& bios : faulty_bioses) {
        SCOPED_TRACE(bios.dump());
        machine.reset();
        display = CountingDisplay{};
        // A device is on the bus, so the end can only come from the BIOS check and not from an
        // empty device listing.
        open_machine(machine_with({blank_board(5)}, bios));
        display.add_keys({key::space, key::of_char('z')});
        ASSERT_EQ(run_pcidiag(), 1);
        EXPECT_EQ(display.keys_left(), 0u);
        const std::vector<std::string> rows = screen_rows(display.last());
        EXPECT_EQ(rows[1], "Searching for PCI BIOS...");
        EXPECT_EQ(rows[2], "PCI BIOS not found.");
        EXPECT_EQ(rows[3], "Press any key...");
    }
}

TEST_F(Startup, BiosWithAStrangeAnswerButNoCarryIsReportedAndStartUpGoesOn) {
    const json strange_bioses[] = {
        {{"faults", {"wrong_signature"}}},
        {{"faults", {"bad_status"}}},
        {{"faults", {"wrong_signature", "bad_status"}}},
    };
    for (const json& bios : strange_bioses) {
        SCOPED_TRACE(bios.dump());
        machine.reset();
        display = CountingDisplay{};
        // A copy, so that the reported values can be added to the faults of this round.
        json settings = bios;
        // In the answer to the BIOS presence check, bit 0 stands for configuration mechanism 1 and
        // bit 4 for special cycles through it. 11h sets both, which gives the last two lines of
        // the report below.
        settings["hardware_mechanism"] = "0x11";
        settings["interface_level"] = "2.10";
        open_machine(machine_with({blank_board(5)}, settings));
        display.record_key_waits(true);
        display.add_keys({key::space, key::space, key::of_char('q')});
        ASSERT_EQ(run_pcidiag(), 1);
        EXPECT_EQ(display.keys_left(), 0u);

        // The whole report, then the listing and the search as on any BIOS.
        const screen::TextScreen& scan = wait_screen(1);
        const std::vector<std::string> rows = screen_rows(scan);
        const std::vector<std::string> report = {
            "",
            "Searching for PCI BIOS...",
            "PCI BIOS found.",
            "",
            "PCI BIOS Information:",
            "Interface Level : 02.10",
            "Last PCI bus number : 00",
            "Configuration Mechanism : #01",
            "Special Cycle Supported",
        };
        // Compares rows 0 to 8 with the report, blank rows included; row 9 must then begin the
        // device listing.
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 9), report) << scan.dump();
        EXPECT_EQ(rows[9].rfind("Device Type : ", 0), 0u) << scan.dump();
        EXPECT_GE(row_starting_with(scan, "PCI Linkwright found."), 0) << scan.dump();
        EXPECT_TRUE(screen_has(wait_screen(2), "q. exit program")) << wait_screen(2).dump();
    }
}

TEST_F(Startup, NoDeviceAtAllEndsTheProgram) {
    // Only the device list is empty. No BIOS fault is asked for, so the start-up gets past the
    // BIOS check and ends at the listing.
    open_machine(machine_with({}));
    display.add_keys({key::space, key::of_char('z')});
    ASSERT_EQ(run_pcidiag(), 1);
    EXPECT_EQ(display.keys_left(), 0u);
    const std::vector<std::string> rows = screen_rows(display.last());
    const int message = row_starting_with(display.last(), "No PCI Devices were found");
    ASSERT_GE(message, 0) << display.last().dump();
    EXPECT_EQ(rows[static_cast<std::size_t>(message + 1)], "Press any key...");
    // The program must end before it starts looking for the chip, so that search's heading may not
    // appear.
    EXPECT_FALSE(screen_has(display.last(), "Searching for KELD"));
}

}  // namespace
}  // namespace diag::testing
