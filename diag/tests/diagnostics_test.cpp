// Diagnostics runs on the simulated chip: the three tests, their errors,
// the log file, the summary and the state the chip is left in.
#include "diag/diagnostics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "chip_fixture.h"
#include "diag/state.h"
#include "posix/seam.h"
#include "testing/file_bytes.h"

namespace diag::testing {
namespace {

namespace key = screen::key;

const std::string omb_test_1_passed = "OMB Test 1 : Testing OMB bytes and MBEF... Passed";
const std::string omb_test_1_failed = "OMB Test 1 : Testing OMB bytes and MBEF... Failed";
const std::string fifo_test_passed = "FIFO Test 1 : Reading FIFO on loop-back mode... Passed";
const std::string fifo_test_failed = "FIFO Test 1 : Reading FIFO on loop-back mode... Failed";
const std::string question = "                      Continue tests? (Y/N)";

class Diagnostics : public ChipTest {
protected:
    // The default board losing the mailbox writes numbered `occurrences`
    // (from 1, since power-on; OMB Test 1's 240 byte writes come first in
    // a run), so that MBEF misses their flags.
    void open_losing_mailbox_writes(const std::vector<int>& occurrences) {
        open_default_board({{"lost_mailbox_writes", occurrences}});
    }

    // The `count` rows that end with the cursor's, blanks at the right
    // trimmed.
    static std::vector<std::string> last_rows(const screen::TextScreen& shown, int count) {
        const std::vector<std::string> rows = screen_rows(shown);
        const int first = shown.cursor_row() - count + 1;
        if (first < 0) return {};
        return {rows.begin() + first, rows.begin() + shown.cursor_row() + 1};
    }
    static std::vector<std::string> summary(bool omb_1, bool omb_2, bool fifo, const std::string& total) {
        return {omb_1 ? omb_test_1_failed : omb_test_1_passed, omb_2 ? "OMB Test 2 : Failed" : "OMB Test 2 : Passed",
                fifo ? fifo_test_failed : fifo_test_passed, "Total Diagnostic Errors : " + total};
    }
    static int rows_holding(const screen::TextScreen& shown, const std::string& text) {
        const std::vector<std::string> rows = screen_rows(shown);
        return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                              [&](const std::string& r) { return r.find(text) != std::string::npos; }));
    }
    std::string log_bytes() const { return test_support::read_file(folder.path() / "diagnos.err"); }
};

TEST_F(Diagnostics, MailboxBytesRaiseTheirOwnFlagsPassAfterPass) {
    open_default_board();
    prepare_chip();
    ASSERT_EQ(run_program(omb_test_1), -1);
    // The last pass fills the screen: each mailbox's four lines, the bytes
    // 12h, 87h, 31h and 95h building up (the top byte still 95h from the
    // pass before), and MBEF with only the flag of the byte written.
    const std::vector<std::string> expected = {
        "",
        "12   00000001   00000001", "8712   00000002", "95318712   00000004", "95318712   00000008", "",
        "12   00000010   00000010", "8712   00000020", "95318712   00000040", "95318712   00000080", "",
        "12   00000100   00000100", "8712   00000200", "95318712   00000400", "95318712   00000800", "",
        "12   00001000   00001000", "8712   00002000", "95318712   00004000", "95318712   00008000",
    };
    EXPECT_EQ(last_rows(screen_now(), 20), expected);
    EXPECT_EQ(state.diagnostics.lane_errors, (std::array<std::uint8_t, 4>{}));
}

TEST_F(Diagnostics, PassingBoardShowsThreePassedAndLeavesTheChipReset) {
    open_default_board();
    ASSERT_EQ(run({key::of_char('3'), key::space, key::of_char('q')}), 1);
    const screen::TextScreen& shown = screen_at(1);
    EXPECT_EQ(last_rows(shown, 4), summary(false, false, false, "00"));
    EXPECT_EQ(last_rows(shown, 6)[0], "");
    EXPECT_EQ(last_rows(shown, 6)[1], "");
    EXPECT_EQ(shown.cursor_row(), 24);
    EXPECT_EQ(shown.cursor_col(), 28);
    EXPECT_EQ(rows_holding(shown, "MBEF register did not clear."), 0);

    // The menu again after the key.
    EXPECT_TRUE(screen_at(2).same_cells(screen_at(0)));
    EXPECT_EQ(chip_in32(0x34), 0u);                    // mailbox flags reset
    EXPECT_EQ(chip_in32(0x3C) & 0x10000024u, 0x24u);   // loop-back off, both FIFOs empty
    EXPECT_EQ(chip_config(0x04) & 0xFFFF, 0x0007u);
    EXPECT_EQ(chip_in32(0x38), 0x3C000000u);
    // The pattern the chip read.
    const machine::DmaBuffer& pattern = state.pattern_buffer;
    ASSERT_NE(pattern.data, nullptr);
    EXPECT_EQ(pattern.data[0], 0x83);
    EXPECT_EQ(pattern.data[1], 0x86);
    EXPECT_EQ(pattern.data[2], 0x89);
    EXPECT_EQ(pattern.data[254], 0x7D);
    // An empty log is made when there is none.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "diagnos.err"));
    EXPECT_EQ(log_bytes(), "");
}

TEST_F(Diagnostics, ResetOfTheMailboxFlagsSaysWhenTheyStaySet) {
    open_board({{"faults", {{"mbef_never_clears", {1}}}}});
    prepare_chip();
    EXPECT_EQ(reset_mailbox_flags(), 0u);
    EXPECT_EQ(rows_holding(screen_now(), "MBEF register did not clear."), 0);
    machine->out8(port(0x01), 0x55);  // sets flag 1, which then stays
    EXPECT_EQ(reset_mailbox_flags(), 2u);
    EXPECT_EQ(writes_to(port(0x3C), 4), (std::vector<std::uint32_t>{0x08000000, 0x08000000}));
    EXPECT_EQ(rows_holding(screen_now(), "MBEF register did not clear."), 1);
}

TEST_F(Diagnostics, FaultsInEachTestAreCountedLoggedAndFailTheSummary) {
    // Byte 2 of OMB1 in the first pass and byte 1 of OMB2 in the second
    // go missing, and so does the whole OMB3 in OMB Test 2 (OMB1 and OMB2
    // are written 241st and 242nd).
    open_board({{"faults", {{"corrupt_fifo_bytes", {5, 17, 40}}, {"lost_mailbox_writes", {3, 22, 243}}}}});
    ASSERT_EQ(run({key::of_char('3'), key::of_char('Y'), key::of_char('y'), key::space, key::of_char('q')}), 1);

    EXPECT_EQ(last_rows(screen_at(1), 2),
              (std::vector<std::string>{"00008712   00000000   Error on byte 2 of register OMB1", question}));
    EXPECT_EQ(screen_at(1).cursor_col(), 44);
    EXPECT_EQ(last_rows(screen_at(2), 2),
              (std::vector<std::string>{"8712   00000000   Error on byte 1 of register OMB2", question}));
    EXPECT_EQ(last_rows(screen_at(3), 4), summary(true, true, true, "06"));
    EXPECT_EQ(log_bytes(), "\r\n\r\n");
    // OMB Test 2 stopped at OMB3: OMB4 keeps what OMB Test 1 left there.
    EXPECT_TRUE(writes_to(port(0x0C), 4).empty());
    EXPECT_EQ(chip_in32(0x0C), 0x95318712u);
}

TEST_F(Diagnostics, FirstOmbTest2MismatchEndsThatTest) {
    // OMB3's double word, the third mailbox write.
    open_losing_mailbox_writes({3});
    prepare_chip();
    ASSERT_EQ(run_program(omb_test_2), -1);
    const std::uint32_t badr0 = state.target_chip.badr0;
    char omb2[32];
    std::snprintf(omb2, sizeof omb2, "2%08X000000F0", badr0);
    EXPECT_EQ(last_rows(screen_now(), 6),
              (std::vector<std::string>{"", "1000000000000000F", "", omb2, "", "30000000000000000"}));
    EXPECT_EQ(state.diagnostics.omb_test_2_errors, 1);
    EXPECT_TRUE(writes_to(port(0x0C), 4).empty());
}

TEST_F(Diagnostics, SecondRunStartsFromZeroCounts) {
    open_losing_mailbox_writes({1});
    tampering->alter_read = [this, reads = 0](const PortAccess& r) mutable {
        if (r.width == 1 && r.port >= port(0x20) && r.port < port(0x24) && ++reads == 10) return r.value ^ 0xFFu;
        return r.value;
    };
    ASSERT_EQ(run({key::of_char('3'), key::of_char('Y'), key::space, key::of_char('3'), key::space,
                   key::of_char('q')}), 1);
    EXPECT_EQ(last_rows(screen_at(2), 4), summary(true, false, true, "02"));
    EXPECT_EQ(last_rows(screen_at(4), 4), summary(false, false, false, "00"));
    // The second run opened the log again and wrote nothing.
    EXPECT_EQ(log_bytes(), "\r\n");
}

TEST_F(Diagnostics, NoAtTheQuestionEndsTheProgramAtOnce) {
    open_losing_mailbox_writes({1});
    ASSERT_EQ(run({key::of_char('3'), key::f1, key::of_char('x'), key::of_char('N')}), 1);
    EXPECT_EQ(display.keys_left(), 0u);
    EXPECT_EQ(last_rows(display.last(), 1), std::vector<std::string>{question});
    EXPECT_EQ(rows_holding(display.last(), "Total Diagnostic Errors"), 0);
    EXPECT_EQ(log_bytes(), "\r\n");
}

TEST_F(Diagnostics, ExistingLogIsWrittenFromItsStartAndKeepsItsLength) {
    open_losing_mailbox_writes({7});
    write_file("diagnos.err", std::string(100, 'x'));
    ASSERT_EQ(run({key::of_char('3'), key::of_char('y'), key::space, key::of_char('q')}), 1);
    EXPECT_EQ(log_bytes(), "\r\n" + std::string(98, 'x'));
}

// A write to the log fails as on a full disk; every other write goes through.
ssize_t log_on_a_full_disk(int fd, const void* data, std::size_t size) {
    struct stat written {};
    struct stat log {};
    if (::fstat(fd, &written) == 0 && ::stat("diagnos.err", &log) == 0 && written.st_dev == log.st_dev &&
        written.st_ino == log.st_ino) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, size);
}

TEST_F(Diagnostics, LogThatCannotBeOpenedOrWrittenIsSaidOnceAndTheRunGoesOn) {
    enum class InTheWay { a_folder, fifo, full_disk };  // a full disk: the log opens, its writes fail
    struct Case {
        const char* name;
        InTheWay what;
    };
    // A FIFO opens and takes the lines, which then reach no file: it is
    // refused like a folder.
    for (const Case& c : {Case{"a folder of its name", InTheWay::a_folder}, Case{"a FIFO of its name", InTheWay::fifo},
                          Case{"a full disk", InTheWay::full_disk}}) {
        SCOPED_TRACE(c.name);
        open_losing_mailbox_writes({1, 2});
        std::optional<posix::ScopedSeam> full_disk;
        if (c.what == InTheWay::a_folder) {
            std::filesystem::create_directory(folder.path() / "diagnos.err");
        } else if (c.what == InTheWay::fifo) {
            ASSERT_EQ(::mkfifo((folder.path() / "diagnos.err").c_str(), 0600), 0);
        } else {
            posix::Seam failing = posix::seam();
            failing.write = log_on_a_full_disk;
            full_disk.emplace(failing);
        }
        ASSERT_EQ(run({key::of_char('3'), key::of_char('y'), key::of_char('y'), key::space, key::of_char('q')}), 1);
        const screen::TextScreen& second_error = screen_at(2);
        EXPECT_EQ(rows_holding(second_error, "Error on byte "), 2);
        EXPECT_EQ(rows_holding(second_error, "   diagnos.err cannot be written: errors are not logged."), 1);
        EXPECT_EQ(last_rows(screen_at(3), 4), summary(true, false, false, "02"));
        std::filesystem::remove_all(folder.path() / "diagnos.err");
    }
}

TEST_F(Diagnostics, PatternAtLaneTwoIsReadFromFifoPortTwoAndThreeFirst) {
    // The chip corrupts the third byte of its first FIFO double word and the
    // first of its second: the pattern's first byte and its third.
    open_board({{"faults", {{"corrupt_fifo_bytes", {2, 4}}}}}, {{"dma_buffer", "0x20002"}});
    std::vector<screen::TextScreen> at_fifo_reads;
    tampering->alter_read = [this, &at_fifo_reads](const PortAccess& r) {
        if (r.width == 1 && r.port >= port(0x20) && r.port < port(0x24)) at_fifo_reads.push_back(screen_now());
        return r.value;
    };
    ASSERT_EQ(run({key::of_char('3'), key::space, key::of_char('q')}), 1);
    // Only those two bytes differ: every other one came from its own lane.
    EXPECT_EQ(last_rows(screen_at(1), 4), summary(false, false, true, "02"));
    // 100 bytes from the double word at 20000h: the pattern's first 98.
    ASSERT_EQ(at_fifo_reads.size(), 98u);
    // Each screen as the next byte was about to be read.
    EXPECT_EQ(last_rows(at_fifo_reads[1], 4),
              (std::vector<std::string>{"Data mismatch!", "FIFO byte 02  : 7C   Memory location 2000:0002  : 83", "", ""}));
    EXPECT_EQ(last_rows(at_fifo_reads[2], 2), (std::vector<std::string>{"86   86", ""}));
    EXPECT_EQ(last_rows(at_fifo_reads[3], 4),
              (std::vector<std::string>{"Data mismatch!", "FIFO byte 00  : 76   Memory location 2000:0004  : 89", "", ""}));
    EXPECT_EQ(last_rows(at_fifo_reads[4], 2), (std::vector<std::string>{"8C   8C", ""}));
}

TEST_F(Diagnostics, FifoThatNeverReportsEmptyIsReadNoFurtherThanThePattern) {
    open_board({{"faults", {{"fifo_never_empty", true}}}});
    int fifo_reads = 0;
    tampering->alter_read = [this, &fifo_reads](const PortAccess& r) {
        if (r.width == 1 && r.port >= port(0x20) && r.port < port(0x24)) ++fifo_reads;
        return r.value;
    };
    ASSERT_EQ(run({key::of_char('3'), key::space, key::of_char('q')}), 1);
    EXPECT_EQ(fifo_reads, 255);
    // The 155 bytes past the transfer repeat its last double word.
    EXPECT_EQ(last_rows(screen_at(1), 4), summary(false, false, true, "9B"));
}

TEST_F(Diagnostics, TotalPastFFhShowsFFhRatherThanWrappingRound) {
    // OMB1 and OMB2 never raise a flag: 8 byte errors in each of the 15
    // passes, one OMB Test 2 error, and 155 FIFO errors: 276 in all.
    open_board({{"faults", {{"fifo_never_empty", true}, {"mbef_never_sets", {0, 1, 2, 3, 4, 5, 6, 7}}}}});
    display.press_until("Total Diagnostic Errors", key::of_char('y'), 200)
        .at("Total Diagnostic Errors", {key::space, key::of_char('q')});
    ASSERT_EQ(run({key::of_char('3')}), 1);
    EXPECT_TRUE(display.all_steps_done());
    EXPECT_EQ(last_rows(display.key_wait_screens().at(display.step_wait(1)), 4), summary(true, true, true, "FF"));
    EXPECT_EQ(log_bytes().size(), 240u);
}

TEST_F(Diagnostics, WithoutABusMasterBufferTheFifoTestFails) {
    open_board({}, {{"dma_buffer", "0x9FF80"}});
    ASSERT_EQ(run({key::of_char('3'), key::space, key::of_char('q')}), 1);
    EXPECT_EQ(rows_holding(screen_at(1), "No memory for the FIFO test pattern."), 1);
    EXPECT_EQ(last_rows(screen_at(1), 4), summary(false, false, true, "01"));
}

}  // namespace
}  // namespace diag::testing
