// t720x device test: a line of simulated boards with one fault each, the
// reports a test system reads, the command line's refusals, and the same
// checks on real hardware's back end (copied sysfs trees and dumps only).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "builder/core/image/config_image.h"
#include "machine/linux/tests/sysfs_tree.h"
#include "testing/temp_folder.h"
#include "tools/t720x/station_run.h"
#include "tools/t720x/tests/t720x_run.h"

namespace t720x::testing {
namespace {

using Json = nlohmann::json;

std::string slot_file(int slot) { return "board" + std::to_string(slot) + ".nvram"; }

// What a file's first line of output from a command gives.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = ::pclose(p);
    if (status != 0) out = "exit status " + std::to_string(status) + ": " + out;
    return out;
}

// Each suite's cases and their outcomes, once the file has passed the
// schema's structure check; the check's complaint when it has not.
Json junit_cases(const std::string& file) {
    const std::string out = command_output("/usr/bin/python3 " JUNIT_STRUCTURE " " + file);
    const Json parsed = Json::parse(out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << out;
    return parsed;
}

class DeviceTest : public ::testing::Test {
protected:
    // Boards with a 24C02 in the slots given, each with its faults, their
    // nvRAM holding the image file as a programmed board's does.
    void make_line(const std::vector<std::pair<int, Json>>& boards, const std::string& dma_buffer = "0x20000") {
        Json devices = Json::array();
        devices.push_back({{"kind", "generic"}, {"slot", 0}, {"vendor_id", "0x5A11"}, {"device_id", "0x0001"},
                           {"class", "0x06"}, {"subclass", "0x00"}});
        Bytes nvram(256, 0xFF);
        const Bytes image = image_bytes();
        std::copy(image.begin(), image.end(), nvram.begin());
        for (const auto& [slot, faults] : boards) {
            Json board = {{"kind", "t720x"}, {"slot", slot}, {"nvram", {{"part", "24C02"}, {"file", slot_file(slot)}}}};
            if (!faults.is_null()) board["faults"] = faults;
            devices.push_back(board);
            write_bytes(temp_.path() / slot_file(slot), nvram);
        }
        std::ofstream(path("machine.json")) << Json{{"dma_buffer", dma_buffer}, {"devices", devices}}.dump(2);
        write_bytes(path("board.bin"), image);
    }
    // 128 bytes: a pattern, and at 40h the default image with device ID
    // 7299h, so that a board that never took the file shows it.
    static Bytes image_bytes() {
        Bytes bytes = pattern(128);
        builder::core::ConfigImage image = builder::core::default_image;
        image.device_id = 0x7299;
        const auto b = builder::core::image_bytes(image);
        std::copy(b.begin(), b.end(), bytes.begin() + 0x40);
        return bytes;
    }
    std::string path(const std::string& name) const { return (temp_.path() / name).string(); }

    ToolRun test(std::vector<std::string> args) {
        args.insert(args.begin(), {"device", "test"});
        args.insert(args.end(), {"--machine", path("machine.json")});
        return run(args);
    }
    ToolRun full_test(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--image", path("board.bin"), "--nvram", path("board.bin"), "--part", "24C02"});
        return test(args);
    }

    test_support::TempFolder temp_;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One board per fault the simulator knows, and what a real board with it
// fails: the check that meets it, and no other.
struct FaultRow {
    int slot;
    Json faults;
    std::set<std::string> failing;
    std::set<std::string> not_run;
    std::string said;  // in the board's line
};
const std::vector<FaultRow>& fault_line() {
    static const std::vector<FaultRow> rows = {
        {5, nullptr, {}, {}, "PASS  identity, BARs, OMB Test 1, OMB Test 2, FIFO Test 1, nvRAM"},
        {6, {{"mbef_never_sets", {5}}}, {"OMB Test 1", "OMB Test 2"}, {}, "byte 1 of OMB2 (pass 1): MBEF 00000000, expected 00000020"},
        {7, {{"mbef_never_clears", {2}}}, {"OMB Test 1", "OMB Test 2"}, {}, "byte 3 of OMB1 (pass 1): MBEF 0000000C"},
        {8, {{"corrupt_fifo_bytes", {9}}}, {"FIFO Test 1"}, {}, "byte 9 (lane 1): read 61h, the pattern 9Eh"},
        {9, {{"fifo_never_empty", true}}, {"FIFO Test 1"}, {}, "the FIFO never said it was empty"},
        {10, {{"badr0_misplaced", "below_a0000"}}, {"BARs"}, {"OMB Test 1", "OMB Test 2", "FIFO Test 1", "nvRAM"},
         "BADR0: memory 64 bytes below 1 MB, the image asks I/O 64 bytes"},
        {11, {{"hidden_from_search", true}}, {"identity"}, {}, "the PCI BIOS search for 4B4C:7299 does not find the chip"},
        {12, {{"nvram_stuck_busy", true}}, {"nvRAM"}, {}, "the nvRAM stayed busy at address 0000h"},
        // Past the eight: the faults that show elsewhere or not at all. OMB
        // Test 1 makes 240 mailbox writes, so the 250th is OMB Test 2's; a
        // test never writes the nvRAM, so a protected part that holds the
        // file passes.
        {13, {{"lost_mailbox_writes", {250}}}, {"OMB Test 2"}, {}, "OMB Test 2: OMB2 (pass 3)"},
        {14, {{"badr0_misplaced", "above_1mb"}}, {"BARs"}, {"OMB Test 1", "OMB Test 2", "FIFO Test 1", "nvRAM"},
         "BADR0: memory 64 bytes, the image asks I/O 64 bytes"},
        {15, {{"nvram_write_protected", true}}, {}, {}, "PASS"},
    };
    return rows;
}

TEST_F(DeviceTest, EveryFaultOfALineFailsTheCheckItBreaksAndNoOther) {
    std::vector<std::pair<int, Json>> boards;
    for (const FaultRow& row : fault_line()) boards.emplace_back(row.slot, row.faults);
    make_line(boards);
    const ToolRun r = full_test({"--all-boards", "--junit", path("r.xml")});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), fault_line().size() + 1) << r.out;
    EXPECT_EQ(lines.back(), "11 boards: 2 PASS, 9 FAIL");

    const Json cases = junit_cases(path("r.xml"));
    ASSERT_EQ(cases.size(), fault_line().size()) << cases.dump();
    for (std::size_t i = 0; i < fault_line().size(); ++i) {
        const FaultRow& row = fault_line()[i];
        char place[8];
        std::snprintf(place, sizeof place, "00:%02X", row.slot);
        SCOPED_TRACE(place);
        EXPECT_EQ(lines[i].rfind(std::string(place) + (row.failing.empty() ? "  PASS" : "  FAIL"), 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(row.said), std::string::npos) << lines[i];
        const Json& suite = cases.at(std::string(place) + " 4B4C:7299");
        ASSERT_EQ(suite.size(), 6u) << suite.dump();
        for (const auto& [name, outcome] : suite.items()) {
            const std::string wanted = row.failing.count(name) ? "fail" : row.not_run.count(name) ? "skipped" : "pass";
            EXPECT_EQ(outcome, wanted) << name;
        }
    }
}

TEST_F(DeviceTest, JsonRecordsAndTheLogCarryEveryCheckWithIdsAsHex) {
    make_line({{5, nullptr}, {6, {{"corrupt_fifo_bytes", {0}}}}});
    const ToolRun r = full_test({"--all-boards", "--json", "--log", path("station.log")});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    const Json good = Json::parse(lines[0]), bad = Json::parse(lines[1]);
    EXPECT_EQ(good["device"], "00:05");
    EXPECT_EQ(good["vendor_id"], "4B4C");
    EXPECT_EQ(good["device_id"], "7299");
    EXPECT_EQ(good["result"], "pass");
    EXPECT_EQ(good["checks"].size(), 6u);
    EXPECT_EQ(bad["result"], "fail");
    EXPECT_EQ(bad["reason"], "FIFO Test 1: byte 0 (lane 0): read 7Ch, the pattern 83h (1 of 100 bytes wrong)");
    EXPECT_EQ(bad["checks"][4]["result"], "fail");

    // A second run appends: the log holds both, line by line.
    EXPECT_EQ(full_test({"--device", "00:05", "--log", path("station.log")}).status, 0);
    const Bytes logged = file_bytes(path("station.log"));
    const auto log = lines_of(std::string(logged.begin(), logged.end()));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(Json::parse(log[0]), good);
    EXPECT_EQ(Json::parse(log[2])["device"], "00:05");
}

// The pattern two bytes into its double word: the chip hands it back from
// lane 2, two bytes fewer, and a good board still passes.
TEST_F(DeviceTest, APatternOffItsDoubleWordStillLoopsBackWhole) {
    make_line({{5, nullptr}}, "0x20002");
    const ToolRun r = full_test({"--json"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Json::parse(r.out)["checks"][4]["detail"], "98 bytes looped back, lane offset 2");
}

TEST_F(DeviceTest, WhatIsRefusedTestsNoBoardAndWritesNoReport) {
    make_line({{5, nullptr}, {6, nullptr}});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--all-boards", "--nvram", path("board.bin")}, 2, "--part"},
        {{"--all-boards", "--nvram", path("board.bin"), "--part", "24C99"}, 2, "no part \"24C99\""},
        {{"--device", "5"}, 2, "is not BUS:DEV"},
        {{"--device", "00:05", "--all-boards"}, 2, "excludes"},
        {{"--all-boards", "--image", path("missing.hex")}, 1, "missing.hex"},
        {{"--all-boards", "--expect", "3"}, 1, "3 boards expected, 2 found (00:05 00:06); no board was tested"},
        {{}, 1, "2 T720x boards found"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--junit", path("r.xml")});
        const ToolRun r = test(args);
        EXPECT_EQ(r.status, c.status) << args[0] << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(std::filesystem::exists(path("r.xml")));
    }
    const ToolRun r = test({"--all-boards", "--expect", "2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The live machine on a copied sysfs tree: the guarded functions are
// refused before anything reaches them, and a bus-master buffer the chip
// cannot reach fails the FIFO test alone, with the reason.
TEST(DeviceTestOnLinux, GuardedFunctionsAreRefusedAndAnUnreachableBufferFailsTheFifoTestAlone) {
    using namespace machine::linux_hw::testing;
    test_support::TempFolder temp;
    SysfsTree tree(temp.path());
    add_usual_pc(tree);
    auto ports = std::make_shared<std::vector<PortAccess>>();
    std::ostringstream notes;
    auto m = tree.open(ports, notes, [](const void* page) -> posix::Result<std::uint64_t> {
        return std::uint64_t{5} << 30 | (reinterpret_cast<std::uintptr_t>(page) & 0xFFFFF000u);
    });
    ASSERT_TRUE(m) << m.error();
    const char* const guarded[] = {"0000:00:02.0", "0000:00:00.0"};
    std::map<std::string, SysfsTree::Snapshot> before;
    for (const char* name : guarded) before[name] = tree.snapshot(name);
    const std::vector<builder::core::PciDevice> boards = {
        {0, 2 << 3, 0, 0, 0x02, 0x00}, {0, 0, 0, 0, 0x06, 0x00}, {0, 5 << 3, 0x7200, 0x4B4C, 0xFF, 0x00}};
    const auto reports = run_station(**m, boards, {});
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].refusal, "a kernel driver (e1000e) owns it; unbind it first to test the board");
    EXPECT_EQ(reports[1].refusal, "it is a bridge, which carries the buses behind it");
    EXPECT_TRUE(reports[0].checks.empty());
    EXPECT_TRUE(reports[1].checks.empty());
    for (const char* name : guarded) EXPECT_EQ(tree.snapshot(name), before[name]) << name;
    const BoardReport& board = reports[2];
    EXPECT_TRUE(board.refusal.empty());
    ASSERT_EQ(board.checks.size(), 5u);
    EXPECT_EQ(board.checks[0].verdict, Verdict::pass) << board.checks[0].detail;
    const CheckResult& fifo = board.checks[4];
    EXPECT_EQ(fifo.id, CheckId::fifo_test_1);
    EXPECT_EQ(fifo.verdict, Verdict::fail);
    EXPECT_NE(fifo.detail.find("no bus-master buffer for the chip"), std::string::npos) << fifo.detail;
    EXPECT_NE(fifo.detail.find("above 4 GB"), std::string::npos) << fifo.detail;
}

// A dump: a bridge is refused, and the board's FIFO test says there is no
// buffer for the chip, the run going on to its end.
TEST(DeviceTestOnLinux, ADumpRefusesItsBridgeAndHasNoBufferForTheFifoTest) {
    test_support::TempFolder temp;
    const auto dump = temp.path() / "pc.lspci-x";
    std::ofstream(dump) << "00:00.0 Host bridge: Device 5a11:0001\n"
                           "00: 11 5a 01 00 00 00 00 00 00 00 00 06 00 00 00 00\n"
                           "10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                           "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                           "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n\n"
                           "00:05.0 Non-VGA unclassified device: Device 4b4c:7200\n"
                           "00: 4c 4b 00 72 03 00 00 00 00 00 00 ff 00 00 00 00\n"
                           "10: 01 e0 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                           "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                           "30: 00 00 00 00 00 00 00 00 00 00 00 00 ff 01 00 00\n\n";
    const std::string machine = "linux:dump=" + dump.string();
    const ToolRun bridge = run({"device", "test", "--device", "00:00", "--force", "--machine", machine});
    EXPECT_EQ(bridge.status, 1);
    EXPECT_EQ(bridge.out, "00:00  FAIL  not tested: it is a bridge, which carries the buses behind it\n");
    const ToolRun board = run({"device", "test", "--machine", machine, "--junit", (temp.path() / "r.xml").string()});
    EXPECT_EQ(board.status, 1) << board.err;
    EXPECT_NE(board.out.find("FIFO Test 1: this machine has no bus-master buffer for the chip"), std::string::npos)
        << board.out;
    EXPECT_EQ(junit_cases((temp.path() / "r.xml").string())["00:05 4B4C:7200"]["identity"], "pass");
}

}  // namespace
}  // namespace t720x::testing
