// t720x on a production line: which boards a run takes, a run stopped by a
// signal, the whole part read and compared, and every board on record.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <streambuf>

#include "build_settings.h"
#include "tools/t720x/run_record.h"
#include "tools/t720x/tests/device_machine.h"

namespace t720x::testing {
namespace {

// Runs t720x's device commands on simulated machines and checks which boards are taken, what a
// signal leaves behind, how a whole part is read and compared, and what is recorded. A test
// describes its machine with make_machine, makes its image files, runs commands through the
// fixture, and judges them by exit status, printed text and nvRAM bytes. What one command writes
// is there for the next, so the order within a test matters. The signal tests call run_t720x
// themselves, to pass in their own error stream.
std::vector<Json> json_lines(const std::string& text) {
    std::vector<Json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
}

// The nvRAM's configuration IDs, as a board shows them after its next reset.
std::pair<unsigned, unsigned> nvram_ids(const Bytes& nvram) {
    // Both words are little-endian: bytes 4Ch 4Bh at 40h and 41h read as 4B4Ch, and an erased part
    // gives FFFFh twice. The part must hold at least 44h bytes.
    return {nvram[0x40] | nvram[0x41] << 8, nvram[0x42] | nvram[0x43] << 8};
}

TEST_F(DeviceCommands, WhichBoardsARunTakes) {
    make_machine(7, "24C02");
    const std::string file = image_file("board.bin", 128);
    // Listing the devices makes the machine create its nvRAM files; without it there would be no
    // blank state to read.
    device({"list"});
    const Bytes blank = nvram(first_slot);
    ASSERT_EQ(blank, Bytes(256, 0xFF));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // A count too high and a count too low both refuse the run with status 1. --expect without
    // --all-boards and --match without a DID are bad command lines and end with 2. Each text need
    // only occur somewhere in the error output.
    const std::vector<Case> cases = {
        {{"--all-boards", "--expect", "8"},
         1,
         "t720x: --expect 8: 7 T720x boards found (00:05 00:06 00:07 00:08 00:09 00:0A 00:0B); no board was "
         "touched\n"},
        {{"--all-boards", "--expect", "6"}, 1, "t720x: --expect 6: 7 T720x boards found"},
        {{"--expect", "7"}, 2, "--expect requires --all-boards"},
        {{"--device", "00:03"},
         1,
         "t720x: 00:03: 5A11:0009 is no T720x board (it has neither the maker's vendor ID 4B4C nor the image's IDs "
         "4B4C:7299); --force takes it all the same\n"},
        {{"--all-boards", "--match", "4B4C"}, 2, "is not VID:DID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        std::vector<std::string> args{"write", file, "--part", "24C02"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = device(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        for (int slot = first_slot; slot < first_slot + 7; ++slot) {
            EXPECT_EQ(nvram(slot), blank) << "no board written";
        }
    }
    // Taken on purpose, the network card is tried and fails on its own
    // registers, not on the choice.
    const ToolRun forced = device({"write", file, "--part", "24C02", "--device", "00:03", "--force"});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.err.find("no T720x board"), std::string::npos) << forced.err;
    EXPECT_NE(forced.out.find("00:03  24C02  FAILED: "), std::string::npos) << forced.out;

    const ToolRun counted = device({"write", file, "--part", "24C02", "--all-boards", "--expect", "7", "--verbose"});
    EXPECT_EQ(counted.status, 0) << counted.err;
    // The whole error output is compared, so the seven boards taken must add no line of their own
    // under --verbose.
    EXPECT_EQ(counted.err,
              "00:03  5A11:0009  not taken: no T720x board: it has neither the maker's vendor ID 4B4C nor the "
              "image's IDs 4B4C:7299\n");
    const ToolRun named = device({"read", "--device", "00:06", "--verbose"});
    // The write before gave 00:05 the image's IDs, so it is named as 4B4C:7299 here, not with the
    // 7200 of a blank board.
    EXPECT_NE(named.err.find("00:05  4B4C:7299  not taken: not named with --device\n"), std::string::npos)
        << named.err;
}

TEST_F(DeviceCommands, ALineWrittenWithOtherIdsIsReflashedThroughMatch) {
    make_machine(2, "24C02");
    const std::string old_ids = image_file("old.bin", 128, 0x1234, 0x0001);
    const std::string new_ids = image_file("new.bin", 128, 0x1234, 0x0002, 2);
    // The boards are still blank and show the maker's vendor ID, so this first write finds them
    // without --match.
    ASSERT_EQ(device({"write", old_ids, "--part", "24C02", "--all-boards"}).status, 0);

    const ToolRun unfound = device({"write", new_ids, "--part", "24C02", "--all-boards"});
    // The boards now show 1234:0001, which is neither the maker's vendor ID nor the new image's
    // 1234:0002, so nothing ties them to this run.
    EXPECT_EQ(unfound.status, 1);
    EXPECT_NE(unfound.err.find("no T720x board found"), std::string::npos) << unfound.err;
    const ToolRun matched =
        device({"write", new_ids, "--part", "24C02", "--all-boards", "--match", "1234:0001", "--expect", "2"});
    EXPECT_EQ(matched.status, 0) << matched.err;
    EXPECT_EQ(matched.out.find("FAILED"), std::string::npos) << matched.out;
    const Bytes wanted = file_bytes(new_ids);
    for (int slot : {first_slot, first_slot + 1}) {
        const Bytes part = nvram(slot);
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), part.begin()));
    }
}

// The progress bar of a terminal, where the signal comes in once the bar
// shows `when`: as a user's Ctrl-C part way through the write.
class SignalAt : public std::streambuf {
public:
    SignalAt(std::string when, int signal) : when_(std::move(when)), signal_(signal) {}
    std::string text;

protected:
    // No put area is set up, so characters arrive here one at a time and the text is searched
    // after each. The signal is therefore raised inside the tool's own write to the bar, as soon
    // as the last character of `when` comes in.
    int overflow(int c) override {
        if (c != EOF) text += static_cast<char>(c);
        if (signal_ != 0 && text.find(when_) != std::string::npos) {
            // The text found stays in `text`, so the signal number is set to 0 before raising;
            // otherwise each later character would raise it again.
            std::raise(std::exchange(signal_, 0));
        }
        return c;
    }

private:
    std::string when_;
    int signal_;
};

TEST_F(DeviceCommands, ASignalStopsEveryBoardBetweenBurstsAndTheNextRunProgramsThem) {
    make_machine(8, "AT29C256");
    const std::string old_ids = image_file("old.bin", 32768, 0x1234, 0x0001);
    const std::string file = image_file("rom.bin", 32768, 0x1234, 0x0002, 2);
    ASSERT_EQ(device({"write", old_ids, "--part", "AT29C256", "--all-boards"}).status, 0);
    // One argument list serves both runs. --match asks for the old IDs, so the second run finds
    // its eight boards only if the first left their configuration alone.
    const std::vector<std::string> args = {"device", "write", file, "--part", "AT29C256", "--all-boards",
                                           "--match", "1234:0001", "--expect", "8", "--verify", "full",
                                           "--log", path("line.log"), "--machine", machine_path()};

    SignalAt bar(" 30%", SIGINT);
    std::ostream err(&bar);
    std::ostringstream out;
    // The status is 128 plus the signal's number, here 2. The last argument says the error stream
    // is a terminal; without it there would be no bar, and so no signal.
    EXPECT_EQ(run_t720x(args, out, err, true), 130);
    const std::regex line("00:0[5-9A-C]  AT29C256  INTERRUPTED: ([0-9]+) of 32768 bytes written");
    std::istringstream lines(out.str());
    std::string text;
    for (int slot = first_slot; slot < first_slot + 8; ++slot) {
        SCOPED_TRACE(slot);
        // Lines are taken in slot order: the count in the n-th line is held against the n-th
        // board's nvRAM, though the pattern accepts any of the eight places.
        ASSERT_TRUE(std::getline(lines, text));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const unsigned long written = std::stoul(m[1]);
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, 32768u);
        // The part is written in pages of 64 bytes: 9600 is possible as 150 pages, while 9830, 30%
        // of the part, is not.
        EXPECT_EQ(written % 64, 0u) << "whole pages only";
        const Bytes part = nvram(slot);
        // The new pages as far as they went, the configuration's untouched.
        const Bytes wanted = file_bytes(file), before = file_bytes(old_ids);
        // Writing starts at address 128, behind the configuration: with 9600 bytes written,
        // addresses 128 to 9727 hold the new file.
        EXPECT_TRUE(std::equal(wanted.begin() + 128, wanted.begin() + 128 + static_cast<long>(written), part.begin() + 128));
        // These 128 bytes include the IDs at 40h to 43h. They are written last, so a stopped board
        // still shows its old IDs and can be found again by them.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 128, part.begin()));
    }
    ASSERT_TRUE(std::getline(lines, text));
    EXPECT_EQ(text, "8 boards: 0 verified, 8 INTERRUPTED");
    EXPECT_EQ(bar.text.substr(bar.text.size() - 82), "\r" + std::string(80, ' ') + "\r") << "the bar cleared";

    const ToolRun again = run(args);
    EXPECT_EQ(again.status, 0) << again.err;
    for (int slot = first_slot; slot < first_slot + 8; ++slot) EXPECT_EQ(nvram(slot), file_bytes(file));

    // The log tells both runs apart, with the IDs each board held after.
    std::ifstream in(path("line.log"));
    const std::vector<Json> logged = json_lines(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_EQ(logged.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        const Json& stopped = logged[static_cast<std::size_t>(i)];
        EXPECT_EQ(stopped["result"], "interrupted");
        EXPECT_EQ(stopped["reason"], "stopped by signal 2");
        EXPECT_EQ(stopped["ids_after"], (Json{{"vendor_id", "1234"}, {"device_id", "0001"}}));
        EXPECT_LT(stopped["bytes"].get<int>(), 32768);
        const Json& done = logged[static_cast<std::size_t>(i + 8)];
        EXPECT_EQ(done["result"], "verified");
        EXPECT_EQ(done["ids_after"], (Json{{"vendor_id", "1234"}, {"device_id", "0002"}}));
    }
}

TEST_F(DeviceCommands, TermAndHangupEndWithTheirSignalsStatus) {
    make_machine(2, "24C16");
    const std::string file = image_file("board.bin", 2048);
    // Both signals use the same machine in turn. The second run needs no --match, because the
    // first stopped before the configuration and the boards still show the maker's vendor ID.
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SignalAt bar(" 10%", signal);
        std::ostream err(&bar);
        std::ostringstream out;
        // SIGTERM is 15 and SIGHUP is 1, so the statuses are 143 and 129.
        EXPECT_EQ(run_t720x({"device", "write", file, "--part", "24C16", "--all-boards", "--machine", machine_path()},
                            out, err, true),
                  128 + signal);
        EXPECT_NE(out.str().find("00:06  24C16  INTERRUPTED: "), std::string::npos) << out.str();
        EXPECT_EQ(nvram_ids(nvram(first_slot)), std::make_pair(0xFFFFu, 0xFFFFu)) << "the configuration comes last";
    }
}

TEST_F(DeviceCommands, TheWholePartReadAndComparedSideBySide) {
    make_machine(2, "AT29C256");
    // 1000 bytes end inside the sixteenth 64-byte page, and the write fills that page up: 16 x 64
    // = 1024, the count verify gives below.
    const std::string file = image_file("rom.bin", 1000);
    ASSERT_EQ(device({"write", file, "--part", "AT29C256", "--all-boards"}).status, 0);
    const ToolRun read = device({"read", "--part", "AT29C256", "--all-boards", "--out", path("line.bin")});
    ASSERT_EQ(read.status, 0) << read.err;
    for (int slot : {first_slot, first_slot + 1}) {
        // With several boards the place goes into the file name: line.bin becomes line-00-05.bin.
        // The slot is added in decimal, which agrees with the hexadecimal place only below 10.
        const Bytes saved = file_bytes(path("line-00-0" + std::to_string(slot) + ".bin"));
        EXPECT_EQ(saved.size(), 32768u);
        EXPECT_EQ(saved, nvram(slot));
    }
    const ToolRun config = device({"read", "--device", "00:05", "--out", path("config.bin")});
    ASSERT_EQ(config.status, 0) << config.err;
    EXPECT_EQ(file_bytes(path("config.bin")).size(), 128u) << "the configuration's bytes by default";

    const ToolRun same = device({"verify", file, "--part", "AT29C256", "--all-boards"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out,
              "00:05  AT29C256  same: 1024 bytes as the file\n"
              "00:06  AT29C256  same: 1024 bytes as the file\n"
              "2 boards: 2 same\n");
    // The rest of the last page is compared too.
    Bytes changed = nvram(first_slot + 1);
    // Address 1010 (3F2h) lies past the file's 1000 bytes but within its last page, 960 to 1023,
    // where a write puts 00h.
    changed[1010] = 0x5A;
    write_bytes(temp_.path() / slot_file(first_slot + 1), changed);
    const ToolRun differs = device({"verify", file, "--part", "AT29C256", "--all-boards"});
    EXPECT_EQ(differs.status, 1);
    EXPECT_NE(differs.out.find("00:06  AT29C256  DIFFERS: holds 5Ah at address 03F2h where a write of the file puts 00h\n"
                               "2 boards: 1 same, 1 DIFFER\n"),
              std::string::npos)
        << differs.out;
    EXPECT_EQ(nvram(first_slot + 1), changed) << "verify writes nothing";
}

TEST_F(DeviceCommands, EveryBoardOnRecordInTheLogAndAsJson) {
    // The well-known digest of "abc" checks the helper first, since the file's expected digest
    // below comes from the same function.
    EXPECT_EQ(sha256_hex(Bytes{'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    make_machine(8, "24C02");
    const std::string file = image_file("board.bin", 256);
    const std::string sha = sha256_hex(file_bytes(file));
    const std::string log = path("station.log");
    const ToolRun json = device({"write", file, "--part", "24C02", "--all-boards", "--json", "--log", log});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(device({"verify", file, "--part", "24C02", "--device", "00:07", "--log", log}).status, 0);

    const std::vector<Json> printed = json_lines(json.out);
    std::ifstream in(log);
    const std::vector<Json> logged = json_lines(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_EQ(printed.size(), 8u);
    ASSERT_EQ(logged.size(), 9u) << "appended, one line a board";
    const std::regex utc("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Json& r = logged[static_cast<std::size_t>(i)];
        // Comparing the dumped text covers every field at once, and shows that the output and the
        // log list the boards in the same order.
        EXPECT_EQ(r.dump(), printed[static_cast<std::size_t>(i)].dump()) << "the same records";
        EXPECT_TRUE(std::regex_match(r["time"].get<std::string>(), utc)) << r["time"];
        EXPECT_FALSE(r["host"].get<std::string>().empty());
        EXPECT_EQ(r["machine"], machine_path());
        EXPECT_EQ(r["operation"], "write");
        EXPECT_EQ(r["device"], place(first_slot + i));
        EXPECT_EQ(r["slot"], first_slot + i);
        EXPECT_EQ(r["part"], "24C02");
        EXPECT_EQ(r["file"], file);
        EXPECT_EQ(r["sha256"], sha);
        EXPECT_EQ(r["ids_before"], (Json{{"vendor_id", "4B4C"}, {"device_id", "7200"}}));
        EXPECT_EQ(r["ids_after"], (Json{{"vendor_id", "4B4C"}, {"device_id", "7299"}}));
        EXPECT_EQ(r["bytes"], 256);
        EXPECT_EQ(r["result"], "verified");
        EXPECT_TRUE(r["reason"].is_null());
        EXPECT_EQ(r["version"], settings::version);
    }
    EXPECT_EQ(logged[8]["operation"], "verify");
    EXPECT_EQ(logged[8]["result"], "same");
    EXPECT_EQ(logged[8]["ids_before"]["device_id"], "7299");

    // A log that cannot be written refuses the run before any board.
    const Bytes before = nvram(first_slot);
    // This image differs from what the board holds, so the unchanged nvRAM below does show that
    // nothing was written.
    const std::string other = image_file("other.bin", 256, 0x4B4C, 0x7300, 3);
    const ToolRun refused = device({"write", other, "--part", "24C02", "--device", "00:05", "--log",
                                    path("missing/station.log")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--log: " + path("missing/station.log")), std::string::npos) << refused.err;
    EXPECT_EQ(nvram(first_slot), before);
}

}  // namespace
}  // namespace t720x::testing
