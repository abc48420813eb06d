// Intel Hex files that are not what they say: each kind of faulty record
// named with its line, the end record missed, and the same findings
// whatever pieces the text arrives in. The records still load as read.
#include "builder/core/files/hex_record_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/core/files/image_file_reader.h"

namespace builder::core::testing {
namespace {

// Single records go straight to hex_record_problem, with no reader between. A record of n data
// bytes needs 11 + 2n characters, so a count of 04h asks for 19, and ":0", with a count of 0, for
// 11. Columns count from 1 at the colon, which puts the first "z" at column 18.
TEST(HexRecordCheck, EachFaultOfARecordIsNamed) {
    // The sound checksum brings the sum of all bytes to a multiple of 100h: 04h + 40h + 01h + 02h
    // + 03h + 04h is 4Eh, and 100h - 4Eh is B2h. The literal with \x01 is split because the digits
    // after it would otherwise join the escape.
    const struct {
        const char* record;
        RecordFault fault;
        const char* text;
    } cases[] = {
        {":0400400001020304b2", RecordFault::none, "no problem"},
        {":00000001FF", RecordFault::none, "no problem"},
        {":0400400001020304B3", RecordFault::wrong_checksum, "checksum B3h where the record's bytes need B2h"},
        {":0400400001020304zz", RecordFault::not_hex_digit, "\"z\" at column 18 where a hexadecimal digit belongs"},
        {":04004000010203\x01" "4b2", RecordFault::not_hex_digit,
         "character 01h at column 16 where a hexadecimal digit belongs"},
        {":04004000010203b2", RecordFault::wrong_length, "a record of 17 characters where its count needs 19"},
        {":0400400001020304b2ff", RecordFault::wrong_length, "a record of 21 characters where its count needs 19"},
        {":0", RecordFault::wrong_length, "a record of 2 characters where its count needs 11"},
        {"0400400001020304b2", RecordFault::no_colon, "a record that does not start with \":\""},
        {"\x1A", RecordFault::none, "no problem"},  // DOS's end-of-file mark after the last line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const RecordProblem problem = hex_record_problem(c.record);
        EXPECT_EQ(problem.fault, c.fault);
        EXPECT_EQ(record_problem_text(problem), c.text);
    }
    // The record itself is sound, so the second argument alone makes this a fault of length. The
    // text then gives a lower bound instead of an exact length.
    const RecordProblem cut = hex_record_problem(":0400400001020304b2", true);
    EXPECT_EQ(record_problem_text(cut), "a record of more than 19 characters where its count needs 19");
}

// Faulty records must not make the load fail. This is an EXPECT because gtest's ASSERT macros
// cannot stand in a function that returns a value; after a failed load the caller goes on with
// empty faults.
HexFileFaults faults_of(const std::string& file) {
    std::vector<std::uint8_t> block(0x1000);
    const auto loaded = load_image_bytes(file, block);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? loaded->faults : HexFileFaults{};
}

TEST(HexRecordCheck, TheReaderCountsFaultyRecordsWithTheFirstLineAndLoadsThemAsRead) {
    const std::string sound = ":0400400001020304b2\r\n:00000001FF\r\n";
    const struct {
        const char* what;
        std::string file;
        std::optional<std::string> refusal;
    } cases[] = {
        {"a sound file", sound, std::nullopt},
        {"a sound file with DOS's end-of-file mark", sound + "\x1A", std::nullopt},
        {"a flipped digit on line 2", ":00000001FF\n:0400400001020305b2\n:0100000011ee\n:00000001FF\n",
         "line 2: checksum B2h where the record's bytes need B1h"},
        {"two faulty records, blank lines counted", "\n\n:0400400001020304zz\r\n\r\n:0100000011\n:00000001FF",
         "line 3: \"z\" at column 18 where a hexadecimal digit belongs (2 faulty records in all)"},
        {"two records on one line, the second faulty", ":0100000011ee :0100000011ef\n:00000001FF",
         "line 1: checksum EFh where the record's bytes need EEh"},
        {"no end record", ":0400400001020304b2\r\n:0100000011ee\r\n",
         "line 2: the file ends without an end record"},
        {"an end record written wrong is no end record", ":0400400001020304b2\n:00000001FE",
         "line 2: checksum FEh where the record's bytes need FFh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex_file_refusal(faults_of(c.file)), c.refusal);
    }
    // The faulty record is stored as it reads, as the builder always has.
    std::vector<std::uint8_t> block(0x100);
    ASSERT_TRUE(load_image_bytes(":0400400001020305b2\n:00000001FF\n", block));
    // The data starts at 0040h, so its fourth byte lands at 43h.
    EXPECT_EQ(block[0x43], 0x05);
}

TEST(HexRecordCheck, PiecesSplittingRecordsAndLinesFindTheSame) {
    const std::string text = ":0100000011ee\r\n\r\n:02000100AABB00\r\n" + std::string(300, ' ') +
                             ":0100030022" + std::string(600, 'a') + "\n:0100000011ee\n";
    const HexFileFaults whole = faults_of(text);
    EXPECT_EQ(whole.faulty_records, 2u);
    EXPECT_EQ(whole.first_line, 3u);
    EXPECT_FALSE(whole.end_record);
    EXPECT_EQ(whole.last_line, 5u);
    // None of these pieces can hold the 611 characters of the long word, so the reader has to
    // carry its state from one feed to the next.
    for (const std::size_t piece : {1u, 2u, 7u, 64u}) {
        SCOPED_TRACE(piece);
        std::vector<std::uint8_t> block(0x100);
        IntelHexReader reader(block);
        for (std::size_t at = 0; at < text.size(); at += piece) ASSERT_TRUE(reader.feed(text.substr(at, piece)));
        ASSERT_TRUE(reader.finish());
        const HexFileFaults& f = reader.faults();
        EXPECT_EQ(f.faulty_records, whole.faulty_records);
        EXPECT_EQ(f.first_line, whole.first_line);
        EXPECT_EQ(record_problem_text(f.first), record_problem_text(whole.first));
        EXPECT_EQ(f.last_line, whole.last_line);
    }
}

TEST(HexRecordCheck, TheBuildersWarningSaysHowManyAndWhere) {
    HexFileFaults faults;
    faults.end_record = true;
    EXPECT_EQ(hex_load_warning(faults), std::nullopt);
    faults.faulty_records = 1;
    faults.first_line = 4;
    faults.first = hex_record_problem(":0100000011ef");
    EXPECT_EQ(hex_load_warning(faults), "The file had a faulty record at line 4, loaded as it reads:\n"
                                        "checksum EFh where the record's bytes need EEh.");
    // The missing end record gets a line of its own after the checksum, where the refusal for a
    // badly written end record gave the checksum alone.
    faults.faulty_records = 3;
    faults.end_record = false;
    EXPECT_EQ(hex_load_warning(faults), "The file had 3 faulty records, loaded as they read; the first at line 4:\n"
                                        "checksum EFh where the record's bytes need EEh.\n"
                                        "The file has no end record.");
}

}  // namespace
}  // namespace builder::core::testing
