/*
 * Runs list_pci_devices on simulated machines and checks what it prints for each device, in which
 * order, and that it leaves the devices unchanged. Tests describe the machine's devices, run the
 * listing and turn the screen text back into Block values, one for each five-row group that starts
 * with a device type. The cases cover class order, the devices that are passed over, and the
 * report on the first base address register. Some tests also read configuration space directly,
 * before or after the run, to compare it with the screen or with its earlier contents.
 */
#include "diag/device_listing.h"

#include <gtest/gtest.h>

#include "diag/console.h"
#include "diag/state.h"
#include "screen/keys.h"
#include "sim_fixture.h"

namespace diag::testing {
namespace {

// The slot goes above the three function bits, so slot 2 is 10h, the form in which the listing
// prints it.
constexpr std::uint8_t devfn_of(int slot) { return static_cast<std::uint8_t>(slot << 3); }

// What one device block shows.
struct Block {
    // Kept as printed text rather than numbers, so that digit count, letter case and wording are
    // compared as well.
    std::string type;
    std::string description;
    std::string ids;  // "VVVV DDDD"
    std::string class_code;
    std::string base_address;
};

class DeviceListing : public SimTest {
protected:
    // Lists the devices of a machine (which must not end the program) and
    // reads the blocks back off the screen.
    std::vector<Block> list(const std::vector<json>& devices) {
        open_machine(machine_with(devices));
        fresh_state();
        EXPECT_EQ(run_program(list_pci_devices), -1);
        return blocks();
    }

    // Also checks the fixed labels and columns on the way, so a shifted layout fails here and not
    // only in the value comparisons.
    std::vector<Block> blocks() const {
        const std::vector<std::string> rows = screen_rows(screen_now());
        std::vector<Block> found;
        // A block reads rows r to r + 4, so the loop stops where five rows no longer fit.
        for (std::size_t r = 0; r + 4 < rows.size(); ++r) {
            if (rows[r].rfind("Device Type : ", 0) != 0) continue;
            Block b;
            b.type = rows[r].substr(14, 40 - 14);
            // Removes the padding up to column 40. For an all-blank field the search gives npos,
            // and npos + 1 wraps to 0, which erases the whole text.
            b.type.erase(b.type.find_last_not_of(' ') + 1);
            EXPECT_EQ(rows[r].substr(40, 13), "Description :") << rows[r];
            // With no description the row ends right after the label at 53 characters, and
            // substr(54) would then throw.
            b.description = rows[r].size() > 54 ? rows[r].substr(54) : "";
            EXPECT_EQ(rows[r + 1].substr(0, 14), "Vendor ID   : ");
            EXPECT_EQ(rows[r + 1].substr(18, 15), "   Device ID : ");
            b.ids = rows[r + 1].substr(14, 4) + " " + rows[r + 1].substr(33, 4);
            EXPECT_EQ(rows[r + 1].substr(40, 14), "Class Code  : ");
            b.class_code = rows[r + 1].substr(54);
            EXPECT_EQ(rows[r + 2].rfind("BusNum      : ", 0), 0u);
            // "?" stands for a missing base address row and can match no expected report, so the
            // comparison fails visibly.
            b.base_address = rows[r + 3].rfind("Base Address : ", 0) == 0 ? rows[r + 3].substr(15) : "?";
            EXPECT_EQ(rows[r + 4], "");
            found.push_back(b);
        }
        return found;
    }

    static std::vector<std::string> descriptions(const std::vector<Block>& blocks) {
        std::vector<std::string> texts;
        for (const Block& b : blocks) texts.push_back(b.description);
        return texts;
    }
};

TEST_F(DeviceListing, BaseClassesComeInTheirOrderWhateverTheSlots) {
    // Slot order is the reverse of what is expected: the display controller, class 03h, sits last
    // in slot 2 but must be listed before the bridges of class 06h.
    const std::vector<Block> listed = list({
        generic_device(0, 0, 0x5A11, 0x0001, 0x06, 0x00),
        generic_device(0, 1, 0x5A11, 0x0002, 0x06, 0x01),
        generic_device(0, 2, 0x5A11, 0x0003, 0x03, 0x00),
    });
    ASSERT_EQ(listed.size(), 3u) << screen_now().dump();
    EXPECT_EQ(listed[0].type, "Display Controller");
    EXPECT_EQ(listed[0].description, "VGA-compatible Controller");
    EXPECT_EQ(listed[0].ids, "5A11 0003");
    // Eight digits: a zero byte, then base class 03h, sub-class 00h and programming interface 00h.
    EXPECT_EQ(listed[0].class_code, "00030000");
    EXPECT_EQ(listed[1].type, "Bridge Device");
    EXPECT_EQ(listed[1].description, "Host/PCI bridge");
    EXPECT_EQ(listed[1].class_code, "00060000");
    EXPECT_EQ(listed[2].description, "PCI/IS bridge");
    EXPECT_EQ(listed[2].class_code, "00060100");
    EXPECT_EQ(listed[2].ids, "5A11 0002");
    // The device configuration calls address is the last one listed.
    EXPECT_EQ(state.target_chip.devfn, devfn_of(1));
    const std::vector<std::string> rows = screen_rows(screen_now());
    // The first block starts in row 0, so this row belongs to the display controller: slot 2 gives
    // 10h.
    EXPECT_EQ(rows[2], "BusNum      : 00   DevFunc Num : 10");
}

TEST_F(DeviceListing, OnlyProgrammingInterfaceZeroAndUnbrokenSubClassesAreFound) {
    const json host = generic_device(0, 0, 0x5A11, 0x0001, 0x06, 0x00);
    const json ide_8a = generic_device(0, 3, 0x1D3E, 0x0008, 0x01, 0x01, {{"prog_if", "0x8A"}});
    const json ide_00 = generic_device(0, 4, 0x1D3E, 0x0009, 0x01, 0x01);
    const json scsi = generic_device(0, 5, 0x1D3E, 0x000A, 0x01, 0x00);

    // Without a device of sub-class 00h in base class 01h, the listing never gets to sub-class
    // 01h, so even the IDE controller with interface 00h is missing.
    std::vector<Block> listed = list({host, ide_8a, ide_00});
    EXPECT_EQ(descriptions(listed), std::vector<std::string>{"Host/PCI bridge"});

    machine.reset();
    // The SCSI controller supplies sub-class 00h and the IDE controller in slot 4 now appears. The
    // one in slot 3 stays out although it comes first, because its interface is 8Ah.
    listed = list({host, ide_8a, ide_00, scsi});
    ASSERT_EQ(descriptions(listed), (std::vector<std::string>{"SCSI Controller", "IDE Controller", "Host/PCI bridge"}));
    EXPECT_EQ(listed[0].type, "Mass Storage Controller");
    EXPECT_EQ(listed[1].ids, "1D3E 0009");
    EXPECT_EQ(listed[1].class_code, "00010100");
}

TEST_F(DeviceListing, OnlyTheFirstDeviceOfAClassCodeIsListed) {
    const std::vector<Block> listed = list({
        generic_device(0, 6, 0x2E01, 0x0001, 0x02, 0x00),
        generic_device(0, 7, 0x2E01, 0x0002, 0x02, 0x00),
    });
    // Both devices have class code 020000h, and the one in the lower slot is the one shown.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].type, "Network Controller");
    EXPECT_EQ(listed[0].description, "Ethernet Controller");
    EXPECT_EQ(listed[0].ids, "2E01 0001");
}

TEST_F(DeviceListing, DeviceOutsideTheClassCodesHasNoDescription) {
    const std::vector<Block> listed = list({generic_device(0, 9, 0x3F00, 0x0042, 0xFF, 0x00)});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].type, "Does not fit class codes");
    EXPECT_EQ(listed[0].description, "");
    EXPECT_EQ(listed[0].class_code, "00FF0000");
    // Read from the screen itself because the trimmed rows would hide the padding: the type is
    // filled up to column 40, where the description label starts.
    EXPECT_EQ(screen_now().text(0, 0, 56), "Device Type : Does not fit class codes  Description :   ");
    // A block takes five rows including its closing blank one, so the next would start in row 5.
    EXPECT_EQ(screen_now().cursor_row(), 5);
}

TEST_F(DeviceListing, BaseAddressShowsItsValueSpaceTypeAndSizing) {
    struct Case {
        json bar;
        std::string report;  // after the value
        // What the register reads back after all ones are written: the size as a mask plus the
        // fixed type bits. 256 bytes of I/O give FFFFFF00h + 1, and 64 KB below 1 MB gives
        // FFFF0000h + 2. A register that is absent reads 0, which looks like 32-bit memory.
        std::uint32_t sizing;
    } cases[] = {
        {{{"type", "io"}, {"size", 256}}, "I/O Space", 0xFFFFFF01},
        {{{"type", "memory"}, {"size", 65536}, {"below_1mb", true}}, "Memory Space, Below 1 MB", 0xFFFF0002},
        {{{"type", "memory"}, {"size", 0x1000000}}, "Memory Space, Locate anywhere (32)", 0xFF000000},
        {{{"type", "memory64"}, {"size", 0x100000}}, "Memory Space, Locate anywhere (64)", 0xFFF00004},
        {{{"type", "none"}}, "Memory Space, Locate anywhere (32)", 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar.dump());
        machine.reset();
        open_machine(
            machine_with({generic_device(0, 2, 0x5A11, 0x0003, 0x03, 0x00, {{"bars", json::array({c.bar})}})}));
        // Read before the listing runs, so the expected address is the one the machine started
        // with.
        const std::uint32_t value = config_dword(0, devfn_of(2), 0x10);
        fresh_state();
        ASSERT_EQ(run_program(list_pci_devices), -1);
        char expected[80];
        std::snprintf(expected, sizeof expected, "%08X, %s, %08X", value, c.report.c_str(), c.sizing);
        const std::vector<Block> listed = blocks();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].base_address, expected);
    }
}

TEST_F(DeviceListing, SizingLeavesCommandRegisterAndBaseAddressAsTheyWere) {
    open_machine(machine_with({
        generic_device(0, 2, 0x5A11, 0x0003, 0x03, 0x00, {{"bars", json::array({{{"type", "io"}, {"size", 64}}})}}),
        generic_device(0, 3, 0x5A11, 0x0004, 0x03, 0x01,
                       {{"bars", json::array({{{"type", "memory"}, {"size", 4096}}})}}),
        blank_board(5),
    }));
    struct Before {
        std::uint8_t devfn;
        std::uint16_t command;
        std::uint32_t badr0;
    };
    // Sizing overwrites the base address register for a moment, so both registers are noted
    // beforehand for an I/O device, a memory device and the board.
    std::vector<Before> before;
    for (std::uint8_t devfn : {devfn_of(2), devfn_of(3), devfn_of(5)}) {
        before.push_back({devfn, config_word(0, devfn, 0x04), config_dword(0, devfn, 0x10)});
        // Bits 0 and 1 enable I/O and memory decoding. Were they clear from the start, a listing
        // that switched them off and left them so would go unnoticed; the same holds for an
        // address of 0.
        EXPECT_NE(before.back().command & 0x3, 0) << "decode enabled at power-on";
        EXPECT_NE(before.back().badr0, 0u);
    }
    fresh_state();
    ASSERT_EQ(run_program(list_pci_devices), -1);
    // Confirms that all three devices were listed, as registers of a device passed over would be
    // unchanged anyway.
    EXPECT_EQ(blocks().size(), 3u);
    for (const Before& b : before) {
        EXPECT_EQ(config_word(0, b.devfn, 0x04), b.command) << int(b.devfn);
        EXPECT_EQ(config_dword(0, b.devfn, 0x10), b.badr0) << int(b.devfn);
    }
}

}  // namespace
}  // namespace diag::testing
