// The device scan at start-up as the user meets it, and the device list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "builder/state.h"
#include "device_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

// Runs promkit on simulated machines and checks what the start-up scan found, both in the
// program's state and on the screens recorded at each key wait. A test describes a machine, powers
// it on, queues keys or screen-triggered steps, and only then runs the program. Waits keep adding
// up when a test runs promkit more than once, so such tests note the count beforehand and index
// from there. The constants are the screen positions of the main menu's write item and of the
// first row in the device list.
constexpr int write_item_row = 16;
constexpr int item_column = 31;
constexpr int first_device_row = 12;
constexpr int device_column = 19;

// A bus holds 32 devices, so numbering carries over to the next one: i = 40 lands on bus 1, device
// 8, with vendor ID 1028h and device ID 2028h. Distinct IDs let a list row be matched to its
// device.
std::vector<Json> generic_devices(int count) {
    std::vector<Json> devices;
    for (int i = 0; i < count; ++i) devices.push_back(generic_device(i / 32, i % 32, 0x1000 + i, 0x2000 + i));
    return devices;
}

class DeviceList : public DeviceProgramTest {};

// The board is present in each machine; only the BIOS differs. A missing BIOS, a set carry flag
// and a wrong signature must all end in a count of 0 and a running program.
TEST_F(DeviceList, WithoutAPciBiosWriteToDeviceIsUnavailable) {
    const Json bioses[] = {
        {{"present", false}},
        {{"faults", {"carry_set"}}},
        {{"faults", {"wrong_signature"}}},
    };
    for (const Json& bios : bioses) {
        SCOPED_TRACE(bios.dump());
        open_described(machine_with({t720x_board("24C02")}, bios));
        const std::size_t first = wait_count();
        keys({key::of_char('w'), key::esc});
        ASSERT_EQ(run_promkit(), 0);
        EXPECT_EQ(state.PciDeviceCount, 0);
        // W and Esc are both read by the main menu, one wait each. Had W opened the list, Esc
        // would have closed that and the menu would have waited a third time.
        ASSERT_EQ(wait_count(), first + 2) << "W chose nothing";
        // One attribute covers all 15 cells, so the quick-select letter does not stand out. On an
        // available item the first cell is 1Eh and the other 14 are 1Bh.
        EXPECT_TRUE(attrs_are(wait_screen(first + 1), write_item_row, item_column, 15, 0x19));
        EXPECT_FALSE(screen_has(wait_screen(first + 1), "[ Select PCI Device ]"));
    }
}

TEST_F(DeviceList, WithABoardWriteToDeviceIsThere) {
    open_described(machine_with({t720x_board("24C02")}));
    keys({key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_EQ(state.PciDeviceCount, 1);
    EXPECT_TRUE(attrs_are(wait_screen(0), write_item_row, item_column, 1, 0x1E));
    EXPECT_TRUE(attrs_are(wait_screen(0), write_item_row, item_column + 1, 14, 0x1B));
}

// The box grows with the list up to ten rows: one device fills row 12 and the border is on 13, ten
// fill 12 to 21 with the border on 22. From eleven on, row 22 holds the "More" line and pushes the
// border to 23.
TEST_F(DeviceList, ShowsTenDevicesAtMostAndSaysWhenThereAreMore) {
    const struct {
        int devices;
        int bottom_row;
        bool more;
    } cases[] = {{1, 13, false}, {10, 22, false}, {11, 23, true}, {30, 23, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devices);
        open_described(machine_with(generic_devices(c.devices)));
        const std::size_t first = wait_count();
        keys({key::of_char('w'), key::esc, key::esc});
        ASSERT_EQ(run_promkit(), 0);
        const screen::TextScreen& s = wait_screen(first + 1);

        EXPECT_EQ(s.text(8, 17, 47), "\xDA" + std::string(12, '\xC4') + "[ Select PCI Device ]" +
                                         std::string(12, '\xC4') + "\xBF");
        EXPECT_EQ(s.at(c.bottom_row, 17).ch, 0xC0);
        EXPECT_EQ(s.at(c.bottom_row, 63).ch, 0xD9);
        EXPECT_TRUE(attrs_are(s, 8, 17, 47, 0x1B));
        // The shadow lies one row below the box and two columns to its right, so it starts at 19
        // where the box starts at 17.
        EXPECT_TRUE(attrs_are(s, c.bottom_row + 1, 19, 47, 0x07)) << "the shadow";
        EXPECT_EQ(s.text(9, 22, 36), " Bus    Device   Vendor  Base    Sub");
        EXPECT_EQ(s.text(10, 22, 37), "Number    ID       ID    Class  Class");
        EXPECT_EQ(s.text(11, 22, 37), "------  ------   ------  -----  -----");

        const int shown = std::min(c.devices, 10);
        for (int k = 0; k < shown; ++k) {
            char row[40];
            // The bus is a byte and the IDs are 16-bit, as the list shows them.
            std::snprintf(row, sizeof row, "%02xh    %04xh    %04xh    02h    00h", std::uint8_t(k / 32),
                          std::uint16_t(0x2000 + k), std::uint16_t(0x1000 + k));
            EXPECT_EQ(s.text(first_device_row + k, device_column, 35), row) << k;
        }
        EXPECT_TRUE(attrs_are(s, first_device_row, device_column, 35, 0x31)) << "the bar on the first device";
        // Compared with the flag so that both outcomes are checked: with ten devices this row is
        // the bottom border, with one it is below the box.
        EXPECT_EQ(s.text(22, 36, 6) == "More \x19", c.more);
    }
}

TEST_F(DeviceList, EscLeavesTheDeviceChosenLastAndWritesNothing) {
    std::vector<Json> devices = generic_devices(2);
    // Added last and listed third, at index 2, which is why two Downs from the first row reach it.
    devices.push_back(t720x_board("24C02", 7));
    open_described(machine_with(devices));
    // Choose the board, leave the part list, then open the device list
    // again and leave it with Esc.
    const std::uint16_t write = key::of_char('w');
    display.at("[ Main Menu ]", {write})
        .at("[ Select PCI Device ]", {key::down, key::down, key::enter})
        .at("[ Choose nvRAM device ]", {key::esc})
        .at("[ Main Menu ]", {write})
        .at("[ Select PCI Device ]", {key::up, key::esc})
        .at("[ Main Menu ]", {write})
        .at("[ Select PCI Device ]", {key::esc})
        .at("[ Main Menu ]", {key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_TRUE(display.all_steps_done());
    EXPECT_EQ(state.SelectedDevice, 2);
    // Steps count from 0, so step 4 is the second visit to the list, seen before its Up is read.
    // Step 6 is the third visit: the bar is on the board again, so moving it and leaving with Esc
    // did not change the choice.
    EXPECT_TRUE(attrs_are(wait_screen(display.step_wait(4)), first_device_row + 2, device_column, 35, 0x31))
        << "bar on the board";
    EXPECT_TRUE(attrs_are(wait_screen(display.step_wait(6)), first_device_row + 2, device_column, 35, 0x31))
        << "after the Esc too";
    EXPECT_FALSE(screen_has(wait_screen(display.step_wait(7)), "[ Select PCI Device ]"));
    // Reading the nvRAM switches the machine off first, so this check has to come after the run.
    EXPECT_EQ(nvram(), std::vector<std::uint8_t>(256, 0xFF));
}

TEST_F(DeviceList, FortyNineDevicesRunAndAFiftiethEndsTheProgram) {
    // 49 devices fill bus 0 with 32 and put 17 on bus 1, so the scan must go on to the second bus
    // to count them all.
    open_described(machine_with(generic_devices(49), {{"last_bus", 1}}));
    keys({key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_EQ(state.PciDeviceCount, 49);

    open_described(machine_with(generic_devices(50), {{"last_bus", 1}}));
    // No keys are queued, because the program must end during the scan, before the main menu asks
    // for one.
    EXPECT_EQ(run_promkit(), 4);
    EXPECT_EQ(state.exit_message, "\nToo many PCI devices\n\n");
    EXPECT_FALSE(screen_has(display.last(), "[ Main Menu ]"));
    EXPECT_TRUE(screen_has(display.last(), "Too many PCI devices"));
    EXPECT_TRUE(screen_has(display.last(), "Welcome to the Keldmont Corp's")) << "the scan follows the screen frame";
}

}  // namespace
}  // namespace builder::testing
