/*
 * Checks make, show, edit, load, dump and erase from the outside: each test hands argument lists
 * to `run` and judges the exit status, the two outputs and what is left on disk. The fixture only
 * supplies paths inside a temporary folder, so a test must run make before another command has a
 * machine to work on. Results are often read back with read_description or plain file streams, so
 * that a mistake in writing cannot be hidden by a matching one in show or dump. Refusals are
 * mostly checked twice, by their message and by files that stayed as they were or were never made.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "machine/sim/description.h"
#include "machine/sim/sim_machine.h"
#include "testing/temp_folder.h"
#include "tools/t720x_sim/commands.h"
#include "tools/t720x_sim/t720x_sim.h"
#include "tools/t720x_sim/tests/tool_run.h"

namespace {

using namespace t720x_sim::testing;
using test_support::TempFolder;

// The paths are only names until make creates the folder. The nvRAM's name carries bus 0 and slot
// 5, where make puts the first board. GoogleTest builds a new fixture for each test, so no machine
// is carried over from one to the next.
class T720xSimTool : public ::testing::Test {
protected:
    std::string folder() const { return (temp_.path() / "m").string(); }
    std::string description() const { return folder() + "/machine.json"; }
    std::string nvram() const { return folder() + "/t720x-b0-s5.nvram"; }
    TempFolder temp_;
};

TEST_F(T720xSimTool, MakesAndShowsTheDefaultMachine) {
    const ToolRun made = run({"make", folder()});
    ASSERT_EQ(made.status, 0) << made.err;
    // The path of the new description is the whole output, so it can be handed on to -m as it
    // stands.
    EXPECT_EQ(made.out, description() + "\n");
    const ToolRun shown = run({"show", "-m", description()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Each line is looked for by itself, so this checks what show prints but not the order of the
    // lines.
    for (const char* line : {"PCI BIOS: mechanism byte 01h, interface level 02.10, last bus 0",
                             "00:00.0  5A11:0001  class 06/00/00  generic",
                             "00:01.0  5A11:0002  class 06/01/00  generic",
                             "00:02.0  5A11:0003  class 03/00/00  generic",
                             "    BAR0  memory  16 MB, prefetchable  at FD000000h",
                             "    BAR1  I/O     256 bytes  at E000h",
                             "00:05.0  4B4C:7200  class FF/00/00  T720x board",
                             "    BAR0  I/O     64 bytes  at DFC0h",
                             "    nvRAM 24C02 in ",
                             "(blank: chip defaults)",
                             "    add-on side at 300h-33Fh, 718h, 71Ch"}) {
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;
    }
    EXPECT_EQ(shown.out.find("faults:"), std::string::npos) << shown.out;
    // The folder now holds a machine, so the same command that worked above has to fail.
    EXPECT_EQ(run({"make", folder()}).status, 1) << "an existing machine is not overwritten";
}

TEST_F(T720xSimTool, MakesABoardWithAChosenPartAndFaults) {
    // The mailbox writes are given as 22,3 on purpose: they are kept in a set, so they come back
    // in ascending order as 3,22.
    const ToolRun made = run({"make", folder(), "--part", "AT29C512", "--no-addon", "--badr0", "memory_below_1mb",
                          "--fault", "mbef_never_sets=3,7", "--fault", "nvram_stuck_busy", "--fault",
                          "lost_mailbox_writes=22,3", "--bios-fault", "wrong_signature", "--dma-buffer", "0x30002"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto d = machine::sim::read_description(description());
    ASSERT_TRUE(d) << d.error();
    const auto& board = d->boards.at(0);
    EXPECT_EQ(board.part, "AT29C512");
    EXPECT_FALSE(board.addon_ports);
    EXPECT_EQ(board.badr0, machine::sim::Badr0Kind::memory_below_1mb);
    EXPECT_EQ(board.faults.mbef_never_sets, (std::set<unsigned>{3, 7}));
    EXPECT_TRUE(board.faults.nvram_stuck_busy);
    EXPECT_EQ(board.faults.lost_mailbox_writes, (std::set<std::uint32_t>{3, 22}));
    EXPECT_TRUE(d->bios.wrong_signature);
    EXPECT_EQ(d->dma_buffer, 0x30002u);
    // make creates the nvRAM file at the size of the chosen part, here 64 KB for the AT29C512, not
    // the 256 bytes of the default 24C02.
    EXPECT_EQ(std::filesystem::file_size(nvram()), 65536u);
    // show names the faults the way --fault gives them; the default board has none.
    const ToolRun shown = run({"show", "-m", description()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The order is show's own, not that of the command line: nvram_stuck_busy comes first although
    // it was given second, and the BIOS fault is not on the board's line.
    EXPECT_NE(shown.out.find("    faults: nvram_stuck_busy mbef_never_sets=3,7 lost_mailbox_writes=3,22\n"),
              std::string::npos)
        << shown.out;
}

// The bus-master buffer's address is written the way show prints it.
TEST_F(T720xSimTool, TakesTheBusMasterBufferAddressInHexadecimal) {
    // The number is hexadecimal with or without 0x or h, so "010000" is 10000h and not octal.
    // A0000 is one past the highest address, 9FFFFh. "h" and "0x" have a marker but no digits. As
    // 0 marks a refusal here, address 0 itself cannot be tested through this table.
    const struct {
        const char* given;
        std::uint32_t address;  // 0: refused
    } cases[] = {
        {"20000", 0x20000}, {"3000Ah", 0x3000A}, {"0x9FFFF", 0x9FFFF}, {"010000", 0x10000},
        {"A0000", 0},       {"2000g", 0},        {"h", 0},             {"0x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // make refuses a folder that already holds a machine, and the check below that nothing was
        // written means something only if the last case's files are gone.
        std::filesystem::remove_all(folder());
        const ToolRun made = run({"make", folder(), "--dma-buffer", c.given});
        if (c.address == 0) {
            EXPECT_EQ(made.status, 2);
            EXPECT_NE(made.err.find("(hexadecimal, at most 9FFFFh)"), std::string::npos) << made.err;
            EXPECT_FALSE(std::filesystem::exists(description()));
            continue;
        }
        ASSERT_EQ(made.status, 0) << made.err;
        const auto d = machine::sim::read_description(description());
        ASSERT_TRUE(d) << d.error();
        EXPECT_EQ(d->dma_buffer, c.address);
    }
}

TEST_F(T720xSimTool, EditsAnExistingMachine) {
    ASSERT_EQ(run({"make", folder()}).status, 0);
    const ToolRun edited = run({"edit", "-m", description(), "--no-addon", "--badr0", "memory_below_1mb", "--fault",
                                "nvram_write_protected", "--bios-fault", "wrong_signature"});
    ASSERT_EQ(edited.status, 0) << edited.err;
    {
        // The inner block bounds the life of `m`: while it lives the machine is in use, and
        // leaving the block releases it so that the later edits can succeed.
        auto opened = machine::sim::open_sim_machine(description());
        ASSERT_TRUE(opened) << opened.error();
        const auto m = std::move(opened).value();
        machine::Regs r;
        // B101h is the PCI BIOS installation check, which answers with a signature in EDX. The
        // fault set by the edit must spoil that answer.
        r.eax = 0xB101;
        m->pci_bios(r);
        EXPECT_NE(r.edx, machine::pci::signature);
        // A port that nothing answers reads as all ones.
        EXPECT_EQ(m->in32(0x300), 0xFFFFFFFFu) << "the add-on side is no longer mapped";
        const ToolRun busy = run({"edit", "-m", description(), "--clear-faults"});
        EXPECT_EQ(busy.status, 1);
        EXPECT_NE(busy.err.find("in use by another program"), std::string::npos) << busy.err;
    }
    // Read again after the refused edit: the fault is still set, so --clear-faults changed nothing
    // while the machine was open.
    auto d = machine::sim::read_description(description());
    ASSERT_TRUE(d) << d.error();
    EXPECT_TRUE(d->boards.at(0).faults.nvram_write_protected);
    EXPECT_EQ(d->boards.at(0).badr0, machine::sim::Badr0Kind::memory_below_1mb);

    // --clear-faults resets the board's faults and the BIOS faults together. The add-on ports are
    // not a fault, so they need --addon to come back.
    ASSERT_EQ(run({"edit", "-m", description(), "--clear-faults", "--addon"}).status, 0);
    d = machine::sim::read_description(description());
    ASSERT_TRUE(d) << d.error();
    EXPECT_FALSE(d->boards.at(0).faults.nvram_write_protected);
    EXPECT_FALSE(d->bios.wrong_signature);
    EXPECT_TRUE(d->boards.at(0).addon_ports);

    // The 24C02's contents are not cut or stretched to fit another part.
    std::ofstream(nvram(), std::ios::binary | std::ios::in) << "keep";
    const ToolRun part = run({"edit", "-m", description(), "--part", "AT29C256"});
    EXPECT_EQ(part.status, 1);
    EXPECT_NE(part.err.find("nvRAM file is 256 bytes, the AT29C256 holds 32768"), std::string::npos) << part.err;
    // The user is told the way to the part asked for, on one line.
    EXPECT_NE(part.err.find("remove that file first"), std::string::npos) << part.err;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(part.err.find('\n'), part.err.size() - 1) << part.err;
    d = machine::sim::read_description(description());
    ASSERT_TRUE(d) << d.error();
    // The refused edit left both halves alone: the description still names the 24C02, and its file
    // keeps its size and contents.
    EXPECT_EQ(d->boards.at(0).part, "24C02");
    EXPECT_EQ(std::filesystem::file_size(nvram()), 256u);
    std::string kept(4, '\0');
    std::ifstream(nvram(), std::ios::binary).read(kept.data(), 4);
    EXPECT_EQ(kept, "keep");
    // With the old contents gone there is nothing to cut or stretch, so the same edit now succeeds
    // and makes a file of the new part's size.
    std::filesystem::remove(nvram());
    ASSERT_EQ(run({"edit", "-m", description(), "--part", "AT29C256"}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(nvram()), 32768u);

    // A slot without a board is failed work, status 1. --clear-faults given to make is a bad
    // command line, status 2.
    EXPECT_EQ(run({"edit", "-m", description(), "--slot", "7"}).status, 1) << "no board there";
    EXPECT_EQ(run({"make", folder() + "2", "--clear-faults"}).status, 2);
}

TEST_F(T720xSimTool, LoadsDumpsAndErasesTheNvram) {
    ASSERT_EQ(run({"make", folder()}).status, 0);
    const std::string image = (temp_.path() / "image.bin").string();
    std::ofstream(image, std::ios::binary) << "Hello, board";
    const ToolRun loaded = run({"load", image, "-m", description()});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "12 bytes loaded into the 24C02\n");
    const ToolRun dumped = run({"dump", "-m", description(), "--slot", "5"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // The 12 loaded bytes are followed by four that still hold FFh, which fill the row of 16.
    // Bytes that cannot be printed appear as dots in the text column.
    EXPECT_NE(dumped.out.find("0000  48 65 6C 6C 6F 2C 20 62 6F 61 72 64 FF FF FF FF  Hello, board....\n"),
              std::string::npos)
        << dumped.out;
    // 00F0h is the last row of a 256-byte part, so the dump runs to the end.
    EXPECT_NE(dumped.out.find("\n00F0  FF"), std::string::npos);
    ASSERT_EQ(run({"erase", "-m", description()}).status, 0);
    std::ifstream in(nvram(), std::ios::binary);
    // get() returns an int, so a stored FFh reads as 255 and cannot be mistaken for the end of the
    // file, which is a negative value.
    EXPECT_EQ(in.get(), 0xFF);

    // One byte more than the part holds, the smallest image that must be refused.
    std::ofstream(image, std::ios::binary) << std::string(257, 'x');
    const ToolRun big = run({"load", image, "-m", description()});
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.err.find("257 bytes, the 24C02 holds 256"), std::string::npos) << big.err;
}

// An Intel Hex file, as promkit and t720x save them, puts the bytes its
// records hold into the nvRAM, not its text.
TEST_F(T720xSimTool, LoadsAnIntelHexFileAsTheBytesItsRecordsHold) {
    ASSERT_EQ(run({"make", folder()}).status, 0);
    const std::string image = (temp_.path() / "image.hex").string();
    // Opens the file anew at each call, so it sees what the latest command left there.
    auto nvram_bytes = [&] {
        std::ifstream in(nvram(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The record holds four bytes for address 40h. Its checksum makes the sum of all its bytes
    // zero in the low eight bits: 04 + 00 + 40 + 00 + 4C + 4B + 01 + 72 is 14Eh, and 4Eh + B2h is
    // 100h. The empty line before it must be tolerated.
    std::ofstream(image, std::ios::binary) << "\r\n:040040004C4B0172B2\r\n:00000001FF\r\n";
    const ToolRun loaded = run({"load", image, "-m", description()});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // The count runs from address 0 to the last byte a record holds: 64 bytes of gap and 4 of
    // data.
    EXPECT_EQ(loaded.out, "68 bytes of Intel Hex loaded into the 24C02\n");
    // The gap below the first record is filled with zeros, not left at FFh, while the bytes after
    // the last record read FFh as in a blank part.
    std::string expected(0x40, '\0');
    expected += "\x4C\x4B\x01\x72";
    expected += std::string(256 - expected.size(), '\xFF');
    EXPECT_EQ(nvram_bytes(), expected);

    // A record past the part's end changes nothing.
    std::ofstream(image, std::ios::binary) << ":0300FE00ABCDEF98\n:00000001FF\n";
    const ToolRun past = run({"load", image, "-m", description()});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("reach past the 256 bytes of the 24C02"), std::string::npos) << past.err;
    EXPECT_EQ(nvram_bytes(), expected);

    // A file that is not what it says is refused as t720x refuses it, and
    // the part keeps what it held.
    const struct {
        // Each text spoils the good record above in one way: a checksum one too high, a character
        // that is no hexadecimal digit, and no end record. Columns count from 1 with the colon
        // included, which puts the "z" at 14.
        const char* text;
        std::string reason;
    } unsound[] = {
        {":040040004C4B0172B3\r\n:00000001FF\r\n", "line 1: checksum B3h where the record's bytes need B2h"},
        {":040040004C4Bz172B2\r\n:00000001FF\r\n", "line 1: \"z\" at column 14 where a hexadecimal digit belongs"},
        {":040040004C4B0172B2\r\n", "line 1: the file ends without an end record"},
    };
    for (const auto& u : unsound) {
        SCOPED_TRACE(u.text);
        std::ofstream(image, std::ios::binary) << u.text;
        const ToolRun refused = run({"load", image, "-m", description()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        // The whole of standard error is compared, so a second line or a changed ending fails
        // here. The ending tells the user that the part was not touched.
        EXPECT_EQ(refused.err, "t720x-sim: " + image + ": " + u.reason +
                                   "; not a sound Intel Hex file, so nothing is written\n");
        EXPECT_EQ(nvram_bytes(), expected);
    }
}

TEST_F(T720xSimTool, RefusesAMachineInUseAndBadCommandLines) {
    ASSERT_EQ(run({"make", folder()}).status, 0);
    auto opened = machine::sim::open_sim_machine(description());
    ASSERT_TRUE(opened) << opened.error();
    // Holding `m` is what makes the machine busy for the three commands below. Even show and dump,
    // which only read, are refused.
    auto m = std::move(opened).value();
    for (const char* cmd : {"erase", "dump", "show"}) {
        const ToolRun r = run({cmd, "-m", description()});
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
    }
    // Ends the use of the machine. The cases that follow fail on their arguments and name no
    // machine.
    m.reset();
    struct Case {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command"},
        {{"make"}, "wrong number of operands"},
        {{"show", "--part", "24C02"}, "machine options belong to make"},
        {{"dump", "--slot", "40"}, "bad slot"},
        {{"show", "--colour"}, "unknown option"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        // Status 2 is for command lines that cannot be understood. The unknown part further down
        // is well formed but cannot be made, so it gives 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    }
    const ToolRun part = run({"make", folder() + "2", "--part", "24C32"});
    EXPECT_EQ(part.status, 1);
    EXPECT_NE(part.err.find("unknown nvRAM part"), std::string::npos);
    // A number above the range, a list in which one bad number spoils a good one, and an empty
    // list.
    for (const char* fault : {"mbef_never_sets=40", "lost_mailbox_writes=0,3", "lost_mailbox_writes="}) {
        const ToolRun bad = run({"make", folder() + "2", "--fault", fault});
        EXPECT_EQ(bad.status, 1) << fault;
        EXPECT_NE(bad.err.find("bad value"), std::string::npos) << fault << ": " << bad.err;
        // The faults must be checked before anything is created, so a refused make leaves no
        // folder behind.
        EXPECT_FALSE(std::filesystem::exists(folder() + "2")) << fault;
    }
}

TEST_F(T720xSimTool, MakesSeveralBoardsWithPartsAndFaultsOfTheirOwn) {
    // A value without a slot goes to all boards, and "SLOT:" in front limits it to one. So slots 5
    // and 6 get the AT29C256, slot 7 the 24C02, slot 6 alone is write-protected, and all three
    // have fifo_never_empty.
    const ToolRun made = run({"make", folder(), "--boards", "3", "--part", "AT29C256", "--part", "7:24C02", "--fault",
                              "6:nvram_write_protected", "--fault", "fifo_never_empty"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto d = machine::sim::read_description(description());
    ASSERT_TRUE(d) << d.error();
    ASSERT_EQ(d->boards.size(), 3u);
    // The boards take consecutive slots from 5. Only the first has the add-on ports, although no
    // option asked for that.
    const struct {
        unsigned slot;
        const char* part;
        bool write_protected;
        bool addon;
        std::uintmax_t size;
    } expected[] = {{5, "AT29C256", false, true, 32768}, {6, "AT29C256", true, false, 32768}, {7, "24C02", false, false, 256}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& b = d->boards[i];
        SCOPED_TRACE(expected[i].slot);
        EXPECT_EQ(b.location.slot, expected[i].slot);
        EXPECT_EQ(b.part, expected[i].part);
        EXPECT_EQ(b.faults.nvram_write_protected, expected[i].write_protected);
        EXPECT_TRUE(b.faults.fifo_never_empty);
        EXPECT_EQ(b.addon_ports, expected[i].addon) << "one board on the add-on ports";
        EXPECT_EQ(std::filesystem::file_size(machine::sim::nvram_path(description(), b)), expected[i].size);
    }
    // The machine powers on with all three, named by its folder as well.
    const ToolRun shown = run({"show", "-m", folder()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::size_t boards = 0;
    // Moving on by one character after each match keeps find from returning the same board again.
    for (std::size_t at = 0; (at = shown.out.find("T720x board", at)) != std::string::npos; ++at) ++boards;
    EXPECT_EQ(boards, 3u) << shown.out;

    // 0 and 60 are readable numbers outside 1 to 59, so the work fails with 1. 4294967296 is 2 to
    // the power of 32, one more than 32 bits can hold, and -1 is no count, so both are bad command
    // lines with 2. A slot prefix must name a board that this make creates: two boards are in
    // slots 5 and 6, so 9 is refused.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* problem;
    } bad[] = {
        {{"make", folder() + "2", "--boards", "0"}, 1, "--boards takes 1 to 59, not 0"},
        {{"make", folder() + "2", "--boards", "60"}, 1, "--boards takes 1 to 59, not 60"},
        {{"make", folder() + "2", "--boards", "4294967296"}, 2, "bad number of boards"},
        {{"make", folder() + "2", "--boards", "-1"}, 2, "bad number of boards"},
        {{"make", folder() + "2", "--boards", "2", "--part", "9:24C02"}, 1, "no board in slot 9 (the boards are in slots 5 to 6)"},
        {{"make", folder() + "2", "--fault", "4:nvram_stuck_busy"}, 1, "no board in slot 4"},
        {{"make", folder() + "2", "--boards", "2", "--part", "6:24C99"}, 1, "unknown nvRAM part"},
        {{"show", "--boards", "2"}, 2, "belong to make"},
        {{"edit", "--fault", "5:nvram_stuck_busy"}, 2, "belong to make"},
    };
    for (const auto& b : bad) {
        const ToolRun r = run(b.args);
        EXPECT_EQ(r.status, b.status) << b.problem;
        EXPECT_NE(r.err.find(b.problem), std::string::npos) << r.err;
        // All cases share this folder name, so a folder left by one would also disturb those after
        // it.
        EXPECT_FALSE(std::filesystem::exists(folder() + "2")) << b.problem;
    }
}

TEST_F(T720xSimTool, HostileMachinesEndEveryCommandWithOneLineAndKeepTheNvram) {
    ASSERT_EQ(run({"make", folder()}).status, 0);
    // A description the tool accepts, so in the case with a NUL only what is appended can be the
    // reason for the refusal.
    const std::string good = file_contents(description());
    const std::string image = (temp_.path() / "image.bin").string();
    std::ofstream(image, std::ios::binary) << "new";
    struct Case {
        const char* name;
        std::string description;
        const char* problem;
    } cases[] = {
        {"nested 65,000 levels", R"({"bios": {"faults": )" + std::string(65'000, '[') + std::string(65'000, ']') +
                                     R"(}, "devices": []})",
         "nested more than 8 levels deep"},
        {"an escape sequence in a key", "{\"devices\": [], \"\\u001b]0;x\\u0007\": 1}", R"(unknown key "\u001B]0;x\u0007")"},
        {"a NUL and more", good + std::string(1, '\0') + "{}", "a NUL byte"},
        {"4 GB of free memory", R"({"free_memory": 4294967295, "devices": []})", "out of range (at most 16777216)"},
        {"1e26 as a slot", R"({"devices": [{"kind": "t720x", "slot": 1e26}]})", "1e+26 is out of range (at most 31)"},
        {"more devices than places", "{\"devices\": [{}" + [] {
             std::string more;
             // One "{}" stands before the loop's 65,536, which makes 65,537 devices, one more than
             // fits.
             for (int i = 0; i < 65'536; ++i) more += ",{}";
             return more;
         }() + "]}",
         "65537 devices, but the buses hold at most 65536"},
    };
    // Every command here has to read the description first, so each must fail on it before it
    // reaches the nvRAM. For load the image itself is sound and small enough.
    const std::vector<std::vector<std::string>> commands = {
        {"show", "-m", description()},  {"dump", "-m", description()},
        {"erase", "-m", description()}, {"load", image, "-m", description()},
        {"edit", "-m", description(), "--clear-faults"},
    };
    for (const Case& c : cases) {
        std::ofstream(description(), std::ios::binary) << c.description;
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(c.name) + ", " + command[0]);
            // Written anew before each command, so damage done by one is not blamed on the next.
            std::ofstream(nvram(), std::ios::binary) << kept_bytes;
            const ToolRun r = run(command);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(one_line(r.err)) << r.err.substr(0, 300);
            EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err.substr(0, 300);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure,
            // and some of these descriptions are very long.
            EXPECT_TRUE(file_contents(nvram()) == kept_bytes);
            EXPECT_TRUE(file_contents(description()) == c.description) << "the description is not rewritten";
        }
    }
}

TEST_F(T720xSimTool, FilesThatAreNoneSayWhatTheyAre) {
    ASSERT_EQ(run({"make", folder()}).status, 0);
    std::ofstream(nvram(), std::ios::binary) << kept_bytes;
    const auto fifo = temp_.path() / "fifo";
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here. The tool
    // has to look at the type of the file, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        // The reason depends on the kind of file and on its use: the same FIFO is "not a regular
        // file" as an image but "not a machine description" after -m.
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"load", temp_.path().string(), "-m", description()}, temp_.path().string() + ": is a directory"},
        {{"load", fifo.string(), "-m", description()}, fifo.string() + ": not a regular file"},
        {{"load", (temp_.path() / "none.bin").string(), "-m", description()},
         (temp_.path() / "none.bin").string() + ": " + std::strerror(ENOENT)},
        {{"show", "-m", fifo.string()}, fifo.string() + ": is a FIFO, not a machine description"},
        {{"dump", "-m", temp_.path().string()}, temp_.path().string() + ": is a directory with no machine.json in it"},
        {{"edit", "-m", (temp_.path() / "none.json").string(), "--addon"},
         (temp_.path() / "none.json").string() + ": cannot open the machine description: " + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "t720x-sim: " + c.message + "\n");
        EXPECT_TRUE(file_contents(nvram()) == kept_bytes);
    }
    // The folder of a machine stands for its description, as for the programs.
    const ToolRun dumped = run({"dump", "-m", folder()});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    // The first bytes of kept_bytes, so the dump came from this machine's nvRAM file.
    EXPECT_NE(dumped.out.find("0000  FF FE FD"), std::string::npos) << dumped.out;
}

TEST_F(T720xSimTool, AMachineReachedThroughALinkIsTheMachineItself) {
    ASSERT_EQ(run({"make", folder()}).status, 0);
    const auto other = temp_.path() / "other";
    std::filesystem::create_directory(other);
    // The link has another name and lies in another folder than its target, so a path built from
    // the link instead of the target would miss the machine's files.
    const auto link = other / "rig.json";
    std::filesystem::create_symlink(description(), link);
    ASSERT_EQ(run({"edit", "-m", link.string(), "--fault", "fifo_never_empty"}).status, 0);
    // Writing a new file over the link's name would turn it into a regular file and leave the real
    // description unedited. Both are checked, here and in the read that follows.
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    const auto d = machine::sim::read_description(description());
    ASSERT_TRUE(d) << d.error();
    EXPECT_TRUE(d->boards.at(0).faults.fifo_never_empty);

    const std::string image = (temp_.path() / "image.bin").string();
    std::ofstream(image, std::ios::binary) << "through";
    ASSERT_EQ(run({"load", image, "-m", link.string()}).status, 0);
    // The nvRAM file is found beside the real description, not beside the link.
    EXPECT_EQ(file_contents(nvram()).substr(0, 7), "through");
    // The one entry is the link itself: neither an nvRAM file nor any helper file may stay in its
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), {}), 1) << "nothing made beside the link";

    // Opened by the link and then addressed by its real path, the machine must still count as in
    // use, so the check cannot depend on the spelling of the path. `opened` holds the machine
    // until the test ends.
    auto opened = machine::sim::open_sim_machine(link);
    ASSERT_TRUE(opened) << opened.error();
    const ToolRun busy = run({"erase", "-m", description()});
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.err, "t720x-sim: " + description() + ": the machine is in use by another program\n");
}

TEST_F(T720xSimTool, HelpIsTheUsageOnStandardOutput) {
    // The last case is a complete make with --help at its end, so the help has to be noticed
    // before any work starts.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"show", "--help"}, {"make", folder(), "--part", "24C02", "--help"}}) {
        SCOPED_TRACE(args[0]);
        const ToolRun r = run(args);
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can match only at the very start, so nothing may come before the
        // usage.
        EXPECT_EQ(r.out.rfind("usage: t720x-sim make FOLDER", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder())) << "help does nothing else";
}

}  // namespace
