// Machines past the 27 boards bus 0 has room for: the boards go on to bus 1,
// t720x finds every one, and each t720x-sim command names one there by
// BUS:DEV as t720x device list prints it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "machine/sim/description.h"
#include "machine/sim/sim_machine.h"
#include "testing/temp_folder.h"
#include "tools/t720x/t720x.h"
#include "tools/t720x_sim/tests/tool_run.h"

namespace {

using namespace t720x_sim::testing;
using machine::sim::BoardDescription;
using machine::sim::MachineDescription;
using test_support::TempFolder;

// Every test gets its own TempFolder, and the machine lives in a folder named m beneath it. The
// fixture only works out paths and reads results back: a test has to run make before read() or
// nvram() has anything to look at.
class TwoBusMachine : public ::testing::Test {
protected:
    std::string folder() const { return (temp_.path() / "m").string(); }
    std::string description() const { return folder() + "/machine.json"; }
    // A description that can't be read is recorded as a failure without stopping the test, and the
    // caller gets an empty machine. A loop over its boards then runs zero times, but the test has
    // already failed.
    MachineDescription read() const {
        auto d = machine::sim::read_description(description());
        if (!d) ADD_FAILURE() << d.error();
        return d ? *d : MachineDescription{};
    }
    // The pointer points into d.boards, so keep the description in a named variable for as long as
    // the result is used; passing read() directly would leave it dangling. Returns null when no
    // board sits at that place.
    static const BoardDescription* board_at(const MachineDescription& d, unsigned bus, unsigned slot) {
        for (const BoardDescription& b : d.boards) {
            if (b.location.bus == bus && b.location.slot == slot) return &b;
        }
        return nullptr;
    }
    // Bus and slot are decimal here, unlike in place(): slot 31 of bus 1 is t720x-b1-s31.nvram but
    // is listed as 01:1F.
    std::string nvram(unsigned bus, unsigned slot) const {
        return folder() + "/t720x-b" + std::to_string(bus) + "-s" + std::to_string(slot) + ".nvram";
    }
    TempFolder temp_;
};

// The places t720x device list prints for the machine's T720x boards.
std::set<std::string> listed_boards(const std::string& description) {
    std::ostringstream out, err;
    EXPECT_EQ(t720x::run_t720x({"device", "list", "--machine", description}, out, err), 0) << err.str();
    std::set<std::string> places;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        // Keeps just the BUS:DEV part of a matching line, so "01:03.0" becomes "01:03" and
        // compares equal to what place() builds. Other lines of the output are skipped.
        if (line.find("4b4ch") != std::string::npos) places.insert(line.substr(0, 5));
    }
    return places;
}

// Two uppercase hexadecimal digits each for bus and slot, so bus 1, slot 31 gives "01:1F".
std::string place(unsigned bus, unsigned slot) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X", bus, slot);
    return text;
}

TEST_F(TwoBusMachine, MakesUpTo59BoardsAndT720xFindsEveryOne) {
    // The sizes sit on the edges: 27 boards fill bus 0, 28 put a single board on bus 1, and 59 (27
    // + 32) fill both buses.
    for (const unsigned boards : {27u, 28u, 32u, 59u}) {
        SCOPED_TRACE(boards);
        // The fixture's temporary folder outlasts each round of the loop, so the previous machine
        // is removed before the next make.
        std::filesystem::remove_all(folder());
        const ToolRun made = run({"make", folder(), "--boards", std::to_string(boards)});
        ASSERT_EQ(made.status, 0) << made.err;
        const MachineDescription d = read();
        // Stops the test on a wrong count, since the steps below look up each board by its index.
        ASSERT_EQ(d.boards.size(), boards);
        // Bus 1 is searched only when the BIOS reports it.
        EXPECT_EQ(d.bios.last_bus, boards > 27 ? 1 : 0);
        std::set<std::string> expected, files;
        for (unsigned k = 0; k < boards; ++k) {
            // Bus 0 hands out slots 5 to 31, then bus 1 starts from 0: k = 26 is 00:1F, k = 27 is
            // 01:00 and k = 58 is 01:1F.
            const unsigned bus = k < 27 ? 0 : 1, slot = k < 27 ? 5 + k : k - 27;
            expected.insert(place(bus, slot));
            const BoardDescription* b = board_at(d, bus, slot);
            ASSERT_NE(b, nullptr) << place(bus, slot);
            EXPECT_EQ(b->addon_ports, k == 0) << "one board on the add-on ports";
            files.insert(b->nvram_file);
            EXPECT_EQ(std::filesystem::file_size(nvram(bus, slot)), 256u) << "a blank 24C02 of its own";
        }
        // A set drops duplicates, so reaching the full count proves that no two boards name the
        // same NVRAM file.
        EXPECT_EQ(files.size(), boards);
        // Comparing whole sets catches a board t720x misses as well as one it lists at an
        // unexpected place.
        EXPECT_EQ(listed_boards(description()), expected);
    }
}

TEST_F(TwoBusMachine, NvramCommandsAndEditReachABoardOnBus1) {
    ASSERT_EQ(run({"make", folder(), "--boards", "32"}).status, 0);
    const std::string image = (temp_.path() / "image.bin").string();
    // The temporary stream closes at the end of this statement, so the whole image is on disk
    // before load reads it.
    std::ofstream(image, std::ios::binary) << kept_bytes;
    const std::string blank(256, '\xFF');

    const ToolRun loaded = run({"load", image, "-m", description(), "--slot", "01:03"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(file_contents(nvram(1, 3)), kept_bytes);
    // Slot 8 holds the fourth board of bus 0, as 01:03 holds the fourth of bus 1, so a mix-up of
    // the two buses would show here.
    EXPECT_EQ(file_contents(nvram(0, 8)), blank) << "bus 0's slot 8 is another board";
    EXPECT_EQ(file_contents(nvram(1, 2)), blank);

    // The same board, with a single digit and with the function t720x lists.
    for (const char* same : {"01:03", "1:3", "01:03.0"}) {
        const ToolRun dumped = run({"dump", "-m", description(), "--slot", same});
        ASSERT_EQ(dumped.status, 0) << same << ": " << dumped.err;
        // kept_bytes counts down from 255, so a dump of the loaded image starts with FF FE FD FC.
        EXPECT_NE(dumped.out.find("0000  FF FE FD FC"), std::string::npos) << same << ": " << dumped.out;
    }
    ASSERT_EQ(run({"erase", "-m", description(), "--slot", "01:03"}).status, 0);
    EXPECT_EQ(file_contents(nvram(1, 3)), blank);

    ASSERT_EQ(run({"edit", "-m", description(), "--slot", "01:03", "--fault", "nvram_stuck_busy"}).status, 0);
    for (const BoardDescription& b : read().boards) {
        // Checks both directions: the fault is set on 01:03 and on none of the other 31 boards.
        EXPECT_EQ(b.faults.nvram_stuck_busy, b.location.bus == 1 && b.location.slot == 3)
            << place(b.location.bus, b.location.slot);
    }

    // A place with no board is named as the user gave it; a slot stays
    // decimal on bus 0, so "03" is not 00:03's neighbour on bus 1.
    const struct {
        std::vector<std::string> args;
        // 1 is for a well-formed place that has no board, 2 for an argument that can't be accepted
        // at all. 01:1F is the last slot a bus can have, so it gives 1, while 01:20 gives 2.
        int status;
        const char* problem;
    } bad[] = {
        {{"dump", "--slot", "01:05"}, 1, "no T720x board in slot 5 of bus 1 (01:05)"},
        {{"dump", "--slot", "01:1F"}, 1, "no T720x board in slot 31 of bus 1 (01:1F)"},
        {{"dump", "--slot", "03"}, 1, "no T720x board in slot 3\n"},
        {{"edit", "--slot", "02:00", "--part", "24C04"}, 1, "no T720x board in slot 0 of bus 2 (02:00)"},
        {{"dump", "--slot", "01:20"}, 2, "bad slot \"01:20\" (a slot on bus 0 in decimal, or BUS:DEV in hexadecimal"},
        {{"load", image, "--slot", "1:2:3"}, 2, "bad slot \"1:2:3\""},
        {{"erase", "--slot", "x1:03"}, 2, "bad slot \"x1:03\""},
        {{"dump", "--slot", "001:03"}, 2, "bad slot \"001:03\""},
        {{"dump", "--slot", "32"}, 2, "bad slot \"32\""},
        {{"edit", "--fault", "01:03:nvram_stuck_busy"}, 2, "PLACE: settings belong to make; edit takes --slot"},
    };
    // Taken after the successful edit, so the comparison at the end shows that none of the refused
    // commands changed the description.
    const std::string before = file_contents(description());
    for (const auto& b : bad) {
        std::vector<std::string> args = b.args;
        args.insert(args.end(), {"-m", description()});
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, b.status) << b.problem;
        EXPECT_NE(r.err.find(b.problem), std::string::npos) << r.err;
    }
    EXPECT_EQ(file_contents(description()), before);
}

TEST_F(TwoBusMachine, MakesPlacePrefixesApplyToTheirBoardAlone) {
    // A --part without a place sets every board, and the one with a place overrides it for 01:02.
    // Places are accepted as two digits, as one digit, or as a plain decimal slot on bus 0.
    const ToolRun made = run({"make", folder(), "--boards", "32", "--part", "24C02", "--part", "01:02:AT29C256",
                              "--fault", "01:02:nvram_write_protected", "--fault", "1:4:lost_mailbox_writes=1,2",
                              "--fault", "7:fifo_never_empty"});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const BoardDescription& b : read().boards) {
        const unsigned bus = b.location.bus, slot = b.location.slot;
        SCOPED_TRACE(place(bus, slot));
        const bool at_01_02 = bus == 1 && slot == 2;
        EXPECT_EQ(b.part, at_01_02 ? "AT29C256" : "24C02");
        // The NVRAM file's size follows the board's own part: 32768 bytes for the AT29C256, 256
        // for the 24C02.
        EXPECT_EQ(std::filesystem::file_size(nvram(bus, slot)), at_01_02 ? 32768u : 256u);
        EXPECT_EQ(b.faults.nvram_write_protected, at_01_02);
        EXPECT_EQ(b.faults.lost_mailbox_writes, (bus == 1 && slot == 4 ? std::set<std::uint32_t>{1, 2}
                                                                        : std::set<std::uint32_t>{}));
        EXPECT_EQ(b.faults.fifo_never_empty, bus == 0 && slot == 7);
    }

    // What follows "=" is the fault's own: a colon there is a bad value,
    // never a place.
    const struct {
        std::vector<std::string> args;
        // Matched as part of the error text. The quoted place shows where the argument is split:
        // "1:2:3:24C02" is cut at its last colon, leaving "1:2:3" as the place.
        const char* problem;
    } bad[] = {
        {{"--part", "01:20:24C02"},
         "bad board place \"01:20\" in \"01:20:24C02\" (a slot on bus 0 in decimal, or BUS:DEV"},
        {{"--part", "1:2:3:24C02"}, "bad board place \"1:2:3\""},
        {{"--part", ":24C02"}, "bad board place \"\""},
        {{"--fault", "0x5:nvram_stuck_busy"}, "bad board place \"0x5\""},
        {{"--fault", std::string(1000, '7') + ":nvram_stuck_busy"}, "bad board place \"77777777777777777777...\""},
        {{"--fault", "01:05:nvram_stuck_busy"},
         "no board in slot 5 of bus 1 (01:05) (the boards are in slots 5 to 31 and in slots 0 to 4 of bus 1 (01:00 to "
         "01:04))"},
        {{"--fault", "00:03:nvram_stuck_busy"}, "no board in slot 3 (the boards are in slots 5 to 31 and"},
        {{"--fault", "5:lost_mailbox_writes=1:2"}, "bad value for the board fault \"lost_mailbox_writes=1:2\""},
        {{"--fault", "lost_mailbox_writes=01:02"}, "bad value for the board fault \"lost_mailbox_writes=01:02\""},
    };
    for (const auto& b : bad) {
        // With 32 boards, bus 1 ends at slot 4, which makes 01:05 the first place without a board.
        std::vector<std::string> args = {"make", folder() + "2", "--boards", "32"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 1) << b.problem;
        EXPECT_NE(r.err.find(b.problem), std::string::npos) << r.err;
        // A refused make must leave no folder behind, which also lets the next row start from the
        // same unused path.
        EXPECT_FALSE(std::filesystem::exists(folder() + "2")) << b.problem;
    }
    // The one board past bus 0's slots is named alone in the range.
    const ToolRun one = run({"make", folder() + "2", "--boards", "28", "--part", "01:01:24C04"});
    // 28 boards leave just 01:00 on bus 1, so 01:01 is refused and the message says "slot 0"
    // rather than a range of slots.
    EXPECT_NE(one.err.find("(the boards are in slots 5 to 31 and in slot 0 of bus 1 (01:00))"), std::string::npos)
        << one.err;
}

}  // namespace
