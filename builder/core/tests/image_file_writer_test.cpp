// The Intel Hex and binary writers: the exact text of records, the extended
// segment records past 64 KiB, what cannot be written, and failing writes.
#include "builder/core/files/image_file_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "builder/core/files/hex_pairs.h"
#include "builder/core/files/image_file_reader.h"
#include "builder/core/tests/image_test_files.h"
#include "posix/seam.h"

namespace builder::core::testing {
namespace {


// Splits at CR LF and drops it; empty text gives no lines. ASSERT_NE cannot be used in a function
// that returns a value, so the break ends the loop after a missing CR LF: npos + 2 would wrap to 1
// and start over near the beginning.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(ImageFileWriter, WritesRecordsExactly) {
    std::string text;
    ImageOutput out(text);
    const std::uint8_t four[] = {1, 2, 3, 4};
    std::uint32_t count = 0;
    // The check byte makes the bytes of the record sum to zero modulo 256: 04+00+40+00+01+02+03+04
    // is 4Eh, and 100h - 4Eh is B2h. The count grows by the data bytes, not by the records.
    ASSERT_TRUE(write_hex_record(out, 0x0040, 4, four, count));
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(text, ":0400400001020304b2\r\n");

    Bytes content(33);
    // Byte 32 would be 100h, which the cast wraps to 00. It goes alone into a second record at
    // offset 0020h, with the check byte 100h - 21h = DFh.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(0xE0 + i);
    EXPECT_EQ(hex_of(content),
              ":20000000e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfefff0\r\n"
              ":0100200000df\r\n"
              ":00000001FF\r\n");
    EXPECT_EQ(hex_of({}), ":00000001FF\r\n");

    // Every byte value, against the digits printf gives it.
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    const std::vector<std::string> lines = lines_of(hex_of(all));
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t r = 0; r < 8; ++r) {
        char head[16];
        std::snprintf(head, sizeof head, ":20%4.4zx00", r * 32);
        std::string expected = head;
        unsigned sum = 0x20 + static_cast<unsigned>(r * 32 >> 8) + static_cast<unsigned>(r * 32 & 0xFF);
        for (std::size_t k = 0; k < 32; ++k) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%2.2x", all[r * 32 + k]);
            expected += digits;
            sum += all[r * 32 + k];
        }
        char check[3];
        // The outer mask matters when the low byte of the sum is 0: 100h - 0 is 100h, three
        // digits, and has to come out as 00.
        std::snprintf(check, sizeof check, "%2.2x", (0x100 - (sum & 0xFF)) & 0xFF);
        EXPECT_EQ(lines[r], expected + check);
    }
}

// Every byte value in every place of the vector registers' sixteen, and
// every length a record can have, come out as printf's digits both ways,
// with the same sum.
TEST(ImageFileWriter, HexPairsEncodeAlikeEveryWay) {
    for (std::size_t size = 0; size <= 40; ++size) {
        for (int value = 0; value < 256; ++value) {
            Bytes data = pattern(size, static_cast<std::uint32_t>(size));
            // The remainder picks the place: with 16 bytes, value 25h goes to place 5. Size 0 has
            // no place and would divide by zero.
            if (size > 0) data[static_cast<std::size_t>(value) % size] = static_cast<std::uint8_t>(value);
            std::string expected;
            std::uint32_t sum = 0;
            for (const std::uint8_t b : data) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%2.2x", b);
                expected += digits;
                sum += b;
            }
            std::string portable(2 * size, '?'), best(2 * size, '?');
            ASSERT_EQ(encode_hex_pairs_portable(data.data(), size, portable.data()), sum);
            ASSERT_EQ(encode_hex_pairs(data.data(), size, best.data()), sum);
            ASSERT_EQ(portable, expected);
            ASSERT_EQ(best, expected);
        }
    }
}

TEST(ImageFileWriter, SegmentRecordsOnlyWhereTheOutputCrosses64KiB) {
    const Bytes at_limit = pattern(0x10000);
    const std::vector<std::string> lines = lines_of(hex_of(at_limit));
    // These are 2048 records of 32 bytes and the end record. The last data record starts at 2047 *
    // 32 = FFE0h, so exactly 64 KiB still needs no segment record.
    ASSERT_EQ(lines.size(), 2049u);
    EXPECT_EQ(lines[2047].substr(0, 9), ":20ffe000");
    for (const std::string& line : lines) EXPECT_NE(line.substr(7, 2), "02");

    const std::vector<std::string> past = lines_of(hex_of(pattern(0x10021)));
    // The 21h bytes past 64 KiB add a segment record and two data records, of 32 bytes and of 1. A
    // segment counts in units of 16 bytes, so 1000h stands for 10000h, and the offsets start again
    // at 0.
    ASSERT_EQ(past.size(), 2052u);
    EXPECT_EQ(past[2048], ":020000021000ec");
    EXPECT_EQ(past[2049].substr(0, 9), ":20000000");
    EXPECT_EQ(past[2050].substr(0, 9), ":01002000");
    EXPECT_EQ(past[2051], ":00000001FF");
}

TEST(ImageFileWriter, WhatSegmentAddressesReachReadsBackTheSame) {
    for (const std::uint32_t length : {0u, 1u, 31u, 32u, 33u, 0xFFFFu, 0x10000u, 0x10001u, 0xFFFF0u, 0x100000u,
                                       0x100011u, hex_content_limit}) {
        SCOPED_TRACE(length);
        const Bytes content = pattern(length, length);
        Bytes block(0x110000, 0xEE);
        const auto loaded = load_image_bytes(hex_of(content), block);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->format, ImageFormat::intel_hex);
        EXPECT_EQ(loaded->length, length);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), block.begin()));
    }
    // The highest segment, FFFFh, starts 16 bytes short of 1 MiB.
    const std::vector<std::string> lines = lines_of(hex_of(pattern(hex_content_limit)));
    // Seen from FFFF0h, the 1 MiB mark is offset 0010h. The FFF0h bytes from there on make 2047
    // full records and one of 16 bytes at FFF0h; with the end record last, the segment record is
    // the 2050th line from the end.
    EXPECT_EQ(lines[lines.size() - 3 - 2047], ":02000002fffffe");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 9), ":10fff000");
}

TEST(ImageFileWriter, RefusesContentBeyondTheLastSegmentWritingNothing) {
    std::string text;
    ImageOutput out(text);
    // A refusal is no write failure: it comes before the first record, and the output can still be
    // finished.
    const auto written = write_hex_image(out, pattern(hex_content_limit + 1));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), message_too_large_for_hex);
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(text, "");
}

TEST(ImageFileWriter, BinaryIsTheContentAlone) {
    const Bytes content = pattern(100000);
    std::string text;
    ImageOutput out(text);
    ASSERT_TRUE(write_binary_image(out, content));
    ASSERT_TRUE(out.finish());
    EXPECT_EQ(bytes_of(text), content);
}

TEST(ImageFileWriter, AFailedWriteFailsEveryLaterOne) {
    // The seam's write fails without looking at the descriptor, so -1 never reaches the system.
    const posix::ScopedSeam full(failing_writes());
    ImageOutput out(-1);
    // Held until there is enough to hand on: the first records succeed.
    EXPECT_TRUE(write_hex_end(out));
    // This is more than the output holds back, so a write is tried. Its failure sticks: the end
    // record that was accepted above is now refused, and finish reports the cause.
    EXPECT_FALSE(write_hex_image(out, pattern(0x20000)));
    EXPECT_FALSE(write_hex_end(out));
    const auto finished = out.finish();
    ASSERT_FALSE(finished);
    EXPECT_NE(finished.error().find("No space left"), std::string::npos) << finished.error();

    // A large binary write goes on at once, and fails at once.
    ImageOutput binary(-1);
    const auto written = write_binary_image(binary, pattern(100000));
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("No space left"), std::string::npos) << written.error();
    EXPECT_FALSE(write_hex_end(binary));
    EXPECT_FALSE(binary.finish());
}

}  // namespace
}  // namespace builder::core::testing
