// t720x device: the device list, reading a board, and writing one board or
// a line of boards side by side on simulated machines.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "builder/core/device/nvram_parts.h"
#include "builder/core/image/config_image.h"
#include "machine/sim/sim_machine.h"
#include "testing/temp_folder.h"
#include "tools/t720x/tests/device_machine.h"

namespace t720x::testing {
namespace {

// Runs the list, read and write commands of t720x on simulated machines and checks the printed
// text, the exit status and the bytes left in the boards' nvRAM. Usually make_machine describes
// the machine, image_file makes the input, device runs a command and nvram fetches what a board
// then holds. State carries over between the commands of a test, so a read shows the IDs an
// earlier write put in. Refusals come in two groups: status 1 for work that failed, 2 for a bad
// command line.
TEST_F(DeviceCommands, ListShowsTheDevicesAsTheBuilderDoesAndAsJson) {
    make_machine(2, "24C02");
    const ToolRun text = device({"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              "        Bus    Device   Vendor  Base    Sub\n"
              "BUS:DEV Number   ID       ID    Class  Class\n"
              "------- ------  ------   ------  -----  -----\n"
              "00:03    00h    0009h    5a11h    02h    00h\n"
              "00:05    00h    7200h    4b4ch    ffh    00h\n"
              "00:06    00h    7200h    4b4ch    ffh    00h\n");
    const ToolRun json = device({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    Json list = Json::parse(json.out);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["vendor_id"], "5A11");
    EXPECT_EQ(list[0]["base_class"], (Json{{"value", 2}, {"name", "Network Controller"}}));
    EXPECT_EQ(list[0]["subclass"], (Json{{"value", 0}, {"name", "Ethernet Controller"}}));
    EXPECT_EQ(list[0]["bars"].size(), 6u);
    // The board's BARs as the machine assigned them at power-on: BADR0 in
    // I/O from E000h down, nothing behind the others.
    const Json bars = list[1]["bars"];
    // The BARs are checked apart, so they are taken out before the rest of the record is compared
    // as a whole.
    list[1].erase("bars");
    EXPECT_EQ(list[1], (Json{{"device", "00:05"}, {"bus", 0}, {"slot", 5}, {"device_id", "7200"},
                             {"vendor_id", "4B4C"}, {"base_class", {{"value", 0xFF}, {"name", "Device does not fit defined class codes"}}},
                             {"subclass", {{"value", 0}, {"name", "Not Applicable"}}}}));
    ASSERT_EQ(bars.size(), 6u);
    // An I/O BAR has bit 0 set, which makes the last of its eight hexadecimal digits 1 here; the
    // leading 0000 says the port address fits in 16 bits.
    EXPECT_EQ(bars[0].get<std::string>().substr(0, 4), "0000") << bars;
    EXPECT_EQ(bars[0].get<std::string>().back(), '1') << "an I/O BAR: " << bars;
    EXPECT_EQ(bars[1], "00000000");
}

TEST_F(DeviceCommands, WriteThenReadOneBoard) {
    make_machine(1, "24C02");
    const std::string file = image_file("board.bin", 200);
    // With one board on the machine, neither --device nor --all-boards is needed. The part's name
    // is taken in small letters and printed in capitals.
    const ToolRun written = device({"write", file, "--part", "24c02"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "00:05  24C02  verified: 200 bytes written, all read back\n") << "every byte by default";
    EXPECT_EQ(written.err, "") << "no progress bar off a terminal";
    const Bytes part = nvram(first_slot);
    const Bytes expected = file_bytes(file);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), part.begin()));
    // The file covers addresses 0 to 199, so 200 is the first byte the write must leave erased.
    EXPECT_EQ(part[200], 0xFF);

    // The board now has the image's IDs, and is still found as the one board.
    const ToolRun shown = device({"read", "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const Json j = Json::parse(shown.out);
    EXPECT_EQ(j["device"], "00:05");
    EXPECT_EQ(j["image"]["device_id"], "7299") << "read from the nvRAM";
    const ToolRun saved = device({"read", "--device", "0:5", "--out", path("read.hex")});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const ToolRun as_bin = run({"image", "convert", path("read.hex"), path("read.bin")});
    ASSERT_EQ(as_bin.status, 0) << as_bin.err;
    // Without --part a read saves just the configuration's 128 bytes, though 200 were written. The
    // saved hex file is converted to binary first so that the bytes can be compared directly.
    EXPECT_EQ(file_bytes(path("read.bin")), Bytes(expected.begin(), expected.begin() + 128));
}

TEST_F(DeviceCommands, EightBoardsSideBySideWithOneWriteProtected) {
    constexpr int protected_slot = first_slot + 2;
    // The write-protected board sits between good ones, so its failure must neither stop the
    // others nor change the order of the report.
    make_machine(8, "AT29C256", {{protected_slot, {{"nvram_write_protected", true}}}});
    const std::string file = image_file("rom.bin", 32768);
    const ToolRun r = device({"write", file, "--part", "AT29C256", "--all-boards"});
    EXPECT_EQ(r.status, 1) << "not every board verified";
    const Bytes content = file_bytes(file);
    char first[4];
    std::snprintf(first, sizeof first, "%02X", content[0]);
    std::string expected;
    for (int slot = first_slot; slot < first_slot + 8; ++slot) {
        expected += place(slot) + "  AT29C256  " +
                    (slot == protected_slot
                         ? "FAILED: read back FFh at address 0000h where " + std::string(first) +
                               "h was written: the part took nothing (write-protected, not fitted, or not the part "
                               "named)"
                         : "verified: 32768 bytes written, all read back") +
                    "\n";
    }
    expected += "8 boards: 7 verified, 1 FAILED\n";
    EXPECT_EQ(r.out, expected);
    for (int slot = first_slot; slot < first_slot + 8; ++slot) {
        SCOPED_TRACE(slot);
        // One comparison serves both cases: the protected board must not hold the file, and the
        // other seven must hold it to the last byte.
        EXPECT_EQ(nvram(slot) == content, slot != protected_slot);
    }
}

TEST_F(DeviceCommands, AProgressBarOnATerminal) {
    make_machine(2, "24C01");
    const std::string file = image_file("board.bin", 128);
    const ToolRun r = device({"write", file, "--part", "24C01", "--all-boards"}, true);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\rwriting   [" + std::string(40, '.') + "]   0%  2 boards"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\rverifying [########################################] 100%  2 boards"), std::string::npos);
    EXPECT_EQ(r.err.substr(r.err.size() - 82), "\r" + std::string(80, ' ') + "\r") << "the bar is taken off";
    EXPECT_EQ(r.out,
              "00:05  24C01  verified: 128 bytes written, all read back\n"
              "00:06  24C01  verified: 128 bytes written, all read back\n"
              "2 boards: 2 verified\n");
}

TEST_F(DeviceCommands, RefusedWritesNameWhatIsWrongAndTouchNoBoard) {
    make_machine(2, "24C02", {{first_slot + 1, {{"badr0_misplaced", "above_1mb"}}}});
    const std::string good = image_file("good.bin", 128);
    image_file("big.bin", 300);
    // 100 bytes end at address 63h, inside the configuration image at 40h to 7Fh, so the file
    // cannot hold a whole one.
    write_bytes(path("short.bin"), pattern(100));
    // The image's bytes with one digit of the first record flipped.
    ASSERT_EQ(run({"image", "convert", good, path("flipped.hex")}).status, 0);
    Bytes flipped = file_bytes(path("flipped.hex"));
    // In Intel HEX a record's colon, count, address and type take characters 0 to 8, so 9 is the
    // first data digit. A 0 becomes 1 and any other digit becomes 0, so the digit does change and
    // the record's checksum no longer fits.
    flipped[9] = flipped[9] == '0' ? '1' : '0';
    write_bytes(path("flipped.hex"), flipped);
    ASSERT_EQ(device({"list"}).status, 0) << "the machine makes its nvRAM files";
    const Bytes before = nvram(first_slot);
    ASSERT_EQ(before.size(), 256u);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"write", good, "--part", "24C02"},
         "2 T720x boards found (00:05 00:06): name one with --device BUS:DEV, or take them all with --all-boards"},
        {{"write", good, "--part", "24C02", "--device", "00:09"}, "no device at 00:09"},
        {{"write", path("big.bin"), "--part", "24C02", "--device", "00:05"},
         path("big.bin") + ": 300 bytes do not fit a 24C02 of 256"},
        {{"write", path("short.bin"), "--part", "24C02", "--device", "00:05"},
         path("short.bin") + ": holds 100 bytes, so no configuration image at 40h-7Fh"},
        {{"write", path("none.bin"), "--part", "24C02", "--device", "00:05"}, path("none.bin") + ": No such file"},
        {{"write", path("flipped.hex"), "--part", "24C02", "--device", "00:05"},
         path("flipped.hex") + ": line 1: checksum "},
        {{"read"}, "2 T720x boards found"},
        {{"read", "--device", "00:05", "--out", path("read")}, "--format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.message);
        const ToolRun r = device(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(nvram(first_slot), before);
    }
    // The name `read` has no extension to tell the format, so the command must end before it makes
    // the file.
    EXPECT_FALSE(std::filesystem::exists(path("read")));

    // A part or a place the command line cannot name is a bad command line.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"write", good, "--part", "24C03"},
         "t720x: --part: no part \"24C03\"; the parts are " + builder::core::nvram_device_names() + "\n"},
        {{"write", good, "--part", "24C02", "--device", "5"},
         "t720x: --device: \"5\" is not BUS:DEV (hexadecimal, as t720x device list shows it)\n"},
        {{"write", good, "--part", "24C02", "--device", "00:20"},
         "t720x: --device: \"00:20\": a device number goes up to 1F\n"},
        {{"read", "--device", "0:x5"}, "t720x: --device: \"0:x5\" is not BUS:DEV"},
    };
    // A PCI device number has five bits, so 1Fh is the highest and 20h is refused. The place "5"
    // lacks a bus, and "0:x5" has a character that is no hexadecimal digit.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        const ToolRun r = device(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(nvram(first_slot), before);
    }

    // A board whose registers cannot be reached fails alone.
    const ToolRun both =
        device({"write", good, "--part", "24C02", "--device", "00:05", "--device", "0:6", "--verify", "config"});
    // --device may be given more than once. The good board is written and checked though the other
    // fails, and that one failure makes the whole run end with 1. Under --verify config only the
    // 64 bytes at 40h to 7Fh are read back, out of 128 written.
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out,
              "00:05  24C02  verified: 128 bytes written, 40h-7Fh read back\n"
              "00:06  24C02  FAILED: Unable to handle operation registers above 1MB\n"
              "2 boards: 1 verified, 1 FAILED\n");
}

TEST_F(DeviceCommands, MachinesThatCannotBeOpenedOrHaveNoBoard) {
    // make_machine has not been called yet, so there is no file to open, and the error has to name
    // its path.
    EXPECT_NE(device({"list"}).err.find(machine_path()), std::string::npos) << "no description yet";
    // With no boards the machine still has the network card at 00:03, which must not be taken for
    // one.
    make_machine(0, "24C02");
    const std::string file = image_file("good.bin", 128);
    const ToolRun none = device({"write", file, "--part", "24C02", "--all-boards"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no T720x board found: no device has the maker's vendor ID 4B4C or the image's IDs "
                            "4B4C:7299; name one with --device BUS:DEV"),
              std::string::npos)
        << none.err;
    // Another vendor's card is not reached even when named, without --force.
    const ToolRun named = device({"read", "--device", "00:03"});
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("00:03: 5A11:0009 is no T720x board"), std::string::npos) << named.err;
}

// promkit's table ends at 50 devices; a PC of today has more functions
// than that, and t720x takes them all.
TEST_F(DeviceCommands, MoreDevicesThanPromkitsTableAreListedAndWritten) {
    Json devices = Json::array();
    // Thirty-two devices fill a bus: the last one, 69, lands on bus 2 at slot 5, which leaves
    // slots 8 and 9 there for the two boards.
    for (int i = 0; i < 70; ++i) {
        devices.push_back({{"kind", "generic"}, {"bus", i / 32}, {"slot", i % 32}, {"vendor_id", "0x5A11"},
                           {"device_id", i}});
    }
    for (int slot : {8, 9}) {
        devices.push_back({{"kind", "t720x"}, {"bus", 2}, {"slot", slot},
                           {"nvram", {{"part", "24C01"}, {"file", slot_file(slot)}}}});
    }
    // last_bus is 2 because the boards sit on bus 2. The stream is a temporary, closed at the end
    // of the statement, so the file is complete before the next command opens it.
    std::ofstream(machine_path()) << Json{{"bios", {{"last_bus", 2}}}, {"devices", devices}}.dump();
    const ToolRun list = device({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const Json found = Json::parse(list.out);
    ASSERT_EQ(found.size(), 72u);
    // 70 generic devices and two boards make 72; the list runs by bus and slot, so its last entry
    // is 02:09.
    EXPECT_EQ(found[71]["device"], "02:09");

    const std::string file = image_file("small.bin", 128);
    const ToolRun written = device({"write", file, "--part", "24C01", "--all-boards"});
    EXPECT_EQ(written.status, 0) << written.err;
    for (int slot : {8, 9}) {
        SCOPED_TRACE(slot);
        EXPECT_NE(written.out.find("02:0" + std::to_string(slot) + "  24C01  verified"), std::string::npos)
            << written.out;
        // A 24C01 holds 128 bytes, as many as the file, so the whole part is compared.
        EXPECT_EQ(nvram(slot), file_bytes(file));
    }
    // A board named by its place must be reached as well, here the last of 72 devices.
    EXPECT_EQ(device({"read", "--device", "02:09", "--json"}).status, 0);
}

}  // namespace
}  // namespace t720x::testing
