// The image file reader: how a file is recognised, what each record does,
// what happens at the end of the block, and files that are no files.
#include "builder/core/files/image_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>

#include "builder/core/files/content_block.h"
#include "builder/core/files/hex_pairs.h"
#include "builder/core/tests/image_test_files.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {
namespace {

constexpr std::size_t block_size = 0x30000;

struct Expected {
    ImageFormat format;
    std::uint32_t length;
    // Bytes that must not be zero; every other byte of the block must be.
    std::map<std::uint32_t, std::uint8_t> bytes;
};

void expect_block(const Bytes& block, const std::map<std::uint32_t, std::uint8_t>& bytes) {
    for (std::uint32_t offset = 0; offset < block.size(); ++offset) {
        const auto it = bytes.find(offset);
        const std::uint8_t expected = it == bytes.end() ? 0 : it->second;
        ASSERT_EQ(block[offset], expected) << "offset " << std::hex << offset;
    }
}

TEST(ImageFileReader, RecognisesTheFormatAndReadsEachKindOfRecord) {
    // 255 data bytes each 0x11 but the last, 0x2F; then, in the same word,
    // text that would be a record of its own if it were not cut off.
    const std::string full_record = ":FF000000" + std::string(508, '1') + "2F" + "CC";
    std::map<std::uint32_t, std::uint8_t> full_bytes;
    for (std::uint32_t k = 0; k < 254; ++k) full_bytes[k] = 0x11;
    full_bytes[254] = 0x2F;
    const struct {
        const char* what;
        std::string file;
        Expected expected;
    } cases[] = {
        {"blank lines and blanks before the colon", "\r\n\n  \t\v\f:0400400001020304b2\r\n:00000001FF\r\n",
         {ImageFormat::intel_hex, 0x44, {{0x40, 1}, {0x41, 2}, {0x42, 3}, {0x43, 4}}}},
        {"a binary file with records further on", "x:0100000011\r\n",
         {ImageFormat::binary, 14, {{0, 'x'}, {1, ':'}, {2, '0'}, {3, '1'}, {4, '0'}, {5, '0'}, {6, '0'}, {7, '0'},
                                    {8, '0'}, {9, '0'}, {10, '1'}, {11, '1'}, {12, '\r'}, {13, '\n'}}}},
        {"an empty file", "", {ImageFormat::binary, 0, {}}},
        {"white space only is binary too", " \n", {ImageFormat::binary, 2, {{0, ' '}, {1, '\n'}}}},
        {"lower-case digits", ":02001000abcdef", {ImageFormat::intel_hex, 0x12, {{0x10, 0xAB}, {0x11, 0xCD}}}},
        {"a wrong checksum and no line ends", ":020000000102FF :0100050077", {ImageFormat::intel_hex, 6,
                                                                             {{0, 1}, {1, 2}, {5, 0x77}}}},
        // 'G' counts as 16 and '/' as -1, as the digit rule makes them.
        {"characters that are no digits", ":02000000G0/0", {ImageFormat::intel_hex, 2, {{0, 0x00}, {1, 0xF0}}}},
        {"records out of order, the later one winning", ":0200100011 :0300000001020304 :02000100AABB00",
         {ImageFormat::intel_hex, 0x12, {{0, 1}, {1, 0xAA}, {2, 0xBB}, {0x10, 0x11}}}},
        {"data after the end record", ":00000001FF\r\n:0100300055\r\n", {ImageFormat::intel_hex, 0x31, {{0x30, 0x55}}}},
        {"no data records", ":00000001FF\r\n", {ImageFormat::intel_hex, 0, {}}},
        {"a type 02 record of 1000h", ":020000021000EC :0100200042",
         {ImageFormat::intel_hex, 0x10021, {{0x10020, 0x42}}}},
        {"a type 04 record of 0002h", ":020000040002F8 :0100200042",
         {ImageFormat::intel_hex, 0x20021, {{0x20020, 0x42}}}},
        {"a type 04 record of 0000h first, as other tools write", ":020000040000FA :0100200042",
         {ImageFormat::intel_hex, 0x21, {{0x20, 0x42}}}},
        {"the latest extended address record in force", ":020000040002F8 :020000020100FB :0100000042",
         {ImageFormat::intel_hex, 0x1001, {{0x1000, 0x42}}}},
        {"other record types ignored", ":0400000300001234 :0400000500001234 :0100000099",
         {ImageFormat::intel_hex, 1, {{0, 0x99}}}},
        {"a record shorter than its count: missing digits are zeros", ":04000000AABBC",
         {ImageFormat::intel_hex, 4, {{0, 0xAA}, {1, 0xBB}, {2, 0xC0}}}},
        {"a record shorter than its fixed fields", ":02", {ImageFormat::intel_hex, 2, {}}},
        {"a record of 255 data bytes", full_record + "\r\n", {ImageFormat::intel_hex, 255, full_bytes}},
        // Past the longest record there can be, the rest of the word,
        // record-like as it looks, is not a record.
        {"a word longer than any record", full_record + ":0102000022", {ImageFormat::intel_hex, 255, full_bytes}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block(block_size, 0xEE);
        const auto loaded = load_image_bytes(c.file, block);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->format, c.expected.format);
        EXPECT_EQ(loaded->length, c.expected.length);
        expect_block(block, c.expected.bytes);
    }
}

TEST(ImageFileReader, FailsAtTheEndOfTheBlockKeepingWhatItStored) {
    const struct {
        const char* what;
        std::string file;
        std::map<std::uint32_t, std::uint8_t> stored;
    } cases[] = {
        {"a record starting at the capacity", ":0100FF0011 :0101000022", {{0xFF, 0x11}}},
        {"an empty record starting at the capacity", ":00010000", {}},
        {"a data byte past the capacity", ":0300FE00AABBCC", {{0xFE, 0xAA}, {0xFF, 0xBB}}},
        {"a segment beyond the block", ":020000020010EC :0100000011", {}},
        {"a binary file of the block's size", std::string(256, '\x5A'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block(256, 0xEE);
        const auto loaded = load_image_bytes(c.file, block);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), message_image_too_large);
        if (c.file[0] == ':') expect_block(block, c.stored);
    }
    // One byte short of the block is still a binary image.
    Bytes block(256);
    const auto loaded = load_image_bytes(std::string(255, '\x5A'), block);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->length, 255u);
}

TEST(ImageFileReader, HexFieldTakesDigitsAtTheirPositions) {
    EXPECT_EQ(hex_field(":10FFab", 1, 2), 0x10u);
    EXPECT_EQ(hex_field(":10FFab", 3, 4), 0xFFABu);
    EXPECT_EQ(hex_field(":10FFab", 5, 4), 0xAB00u);  // past the end: zeros
    EXPECT_EQ(hex_field("G", 0, 1), 16u);
    EXPECT_EQ(hex_field("/", 0, 1), 0xFFFFFFFFu);  // '/' - '0', wrapped
}

TEST(ImageFileReader, RecordsSplitBetweenPiecesReadAsInOnePiece) {
    const std::string text =
        "  :0400400001020304b2\r\n:020000021000EC\r\n:10001000" + std::string(32, 'c') + "00\r\n:" +
        std::string(250, '7') + "\r\n:FF100000" + std::string(512, 'd') + "\r\n:" + std::string(600, '5') +
        "\r\n:00000001FF";
    Bytes whole(block_size);
    const auto loaded = load_image_bytes(text, whole);
    ASSERT_TRUE(loaded);
    for (const std::size_t piece : {1u, 2u, 7u, 199u, 520u, 521u, 522u}) {
        SCOPED_TRACE(piece);
        Bytes block(block_size);
        IntelHexReader reader(block);
        for (std::size_t at = 0; at < text.size(); at += piece) ASSERT_TRUE(reader.feed(std::string_view(text).substr(at, piece)));
        ASSERT_TRUE(reader.finish());
        EXPECT_EQ(reader.length(), loaded->length);
        EXPECT_EQ(block, whole);
    }
}

// Data records of digits are stored a pair at a time; anything else in
// them is left to the character rule. Both must store the same: one piece
// holds each record whole (the quick way where it can be taken), pieces of
// one character never do (always the careful way).
TEST(ImageFileReader, QuickAndCarefulReadingStoreTheSame) {
    const std::string record = ":20004000" + std::string("0123456789abcdefABCDEF0f1e2d3c4b5a69788796a5b4c3d2e1f0ff00") +
                               "1234567890" + "5c";
    const std::string tail = "\r\n:0200100077aa\r\n";
    std::vector<std::string> files = {record + tail, record, record.substr(0, 40), ":" + record.substr(2) + tail,
                                      record + "junk" + tail};
    // Each character in turn something else: no digit, a blank that ends
    // the word early, a digit that changes a field.
    for (std::size_t at = 1; at < record.size(); ++at) {
        for (const char other : {'G', ' ', '/', 'x', '9', '\xB0'}) {
            std::string changed = record;
            changed[at] = other;
            files.push_back(changed + tail);
        }
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        for (const std::size_t size : {std::size_t{0x30000}, std::size_t{0x50}, std::size_t{0x41}}) {
            Bytes quick(size, 0xEE), careful(size, 0xEE);
            const auto whole = load_image_bytes(file, quick);
            IntelHexReader reader(careful);
            std::fill(careful.begin(), careful.end(), std::uint8_t{0});
            bool read = true;
            for (std::size_t i = 0; read && i < file.size(); ++i) read = reader.feed(std::string_view(file).substr(i, 1));
            read = read && reader.finish();
            ASSERT_EQ(whole.ok(), read);
            if (read) {
                EXPECT_EQ(whole->length, reader.length());
            }
            EXPECT_EQ(quick, careful);
        }
    }
}

// Every two characters, in every place of the vector registers' sixteen,
// decode as the table says, and the portable way agrees.
TEST(ImageFileReader, HexPairsDecodeAlikeEveryWay) {
    const auto digit = [](int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    const std::string filler = "0123456789abcdef0123456789ABCDEF0123456789abcdef";
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::size_t lane = static_cast<std::size_t>(first + second) % 16;
            const std::size_t pairs = 16 + static_cast<std::size_t>(first % 3);
            std::string text = filler.substr(0, 2 * pairs);
            text[2 * lane] = static_cast<char>(first);
            text[2 * lane + 1] = static_cast<char>(second);
            const bool good = digit(first) >= 0 && digit(second) >= 0;
            std::uint8_t portable[24] = {}, best[24] = {};
            ASSERT_EQ(decode_hex_pairs_portable(text.data(), pairs, portable), good) << first << " " << second;
            ASSERT_EQ(decode_hex_pairs(text.data(), pairs, best), good) << first << " " << second;
            if (!good) continue;
            ASSERT_EQ(portable[lane], digit(first) * 16 + digit(second));
            ASSERT_TRUE(std::equal(portable, portable + pairs, best)) << first << " " << second;
        }
    }
}

TEST(ImageFileReader, FilesReadAsTheirBytes) {
    test_support::TempFolder folder;
    // Longer than one read of the file, with records across the joins.
    std::string hex;
    for (std::uint32_t offset = 0; offset < 0x20000; offset += 16) {
        if (offset % 0x10000 == 0) hex += offset == 0 ? "" : ":020000021000EC\r\n";
        char head[16];
        std::snprintf(head, sizeof head, ":10%04x00", offset & 0xFFFF);
        hex += head + std::string(32, "0123456789abcdef"[offset / 16 % 16]) + "ff\r\n";
    }
    hex += ":00000001FF\r\n";
    const Bytes binary = pattern(70000);
    write_file(folder.path() / "A.HEX", hex);
    write_file(folder.path() / "A.BIN", binary);
    for (const auto& [name, content] : {std::pair{"A.HEX", bytes_of(hex)}, std::pair{"A.BIN", binary}}) {
        SCOPED_TRACE(name);
        Bytes from_file(block_size, 0xEE);
        Bytes from_memory(block_size, 0xEE);
        const auto a = load_image_file(folder.path() / name, from_file);
        const auto b = load_image_bytes(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()),
                                        from_memory);
        ASSERT_TRUE(a) << a.error();
        ASSERT_TRUE(b);
        EXPECT_EQ(a->format, b->format);
        EXPECT_EQ(a->length, b->length);
        EXPECT_EQ(from_file, from_memory);
    }
    Bytes block(block_size);
    EXPECT_EQ(load_image_file(folder.path() / "A.HEX", block)->length, 0x20000u);
}

// A fresh block is zeros without being cleared, in small pages or large,
// and holds what is put anywhere in it through a move.
TEST(ImageFileReader, ContentBlocksStartAsZeros) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{128}, std::size_t{0x110000}}) {
        for (const std::size_t fill : {std::size_t{0}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(fill) + " expected");
            ContentBlock block(size, fill);
            ASSERT_EQ(block.size(), size);
            EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }));
            for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 1);
            ContentBlock moved(std::move(block));
            ContentBlock assigned(1);
            assigned = std::move(moved);
            ASSERT_EQ(assigned.size(), size);
            for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(assigned[i], static_cast<std::uint8_t>(i * 7 + 1));
        }
    }
}

// A load clears the block only as far as earlier content may reach: a
// fresh block not at all, a used one as far as its last load went.
TEST(ImageFileReader, ALoadClearsOnlyWhatEarlierContentUsed) {
    test_support::TempFolder folder;
    const Bytes big = pattern(0x9000, 3);
    write_file(folder.path() / "BIG.HEX", hex_of(big));
    write_file(folder.path() / "BIG.BIN", big);
    write_file(folder.path() / "SMALL.HEX", ":0400400001020304b2\r\n:00000001FF\r\n");
    write_file(folder.path() / "SMALL.BIN", std::string(10, '\x42'));
    for (const char* small : {"SMALL.HEX", "SMALL.BIN"}) {
        for (const char* first : {"BIG.HEX", "BIG.BIN"}) {
            SCOPED_TRACE(std::string(first) + " then " + small);
            Bytes expected(0x20000, 0xEE);
            ASSERT_TRUE(load_image_file(folder.path() / small, expected));

            ContentBlock block(0x20000);
            const auto loaded = load_image_file(folder.path() / first, block, 0);
            ASSERT_TRUE(loaded);
            ASSERT_TRUE(std::equal(big.begin(), big.end(), block.begin()));
            ASSERT_TRUE(load_image_file(folder.path() / small, block, loaded->length));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin(), block.end()));
        }
    }
}

TEST(ImageFileReader, WhatCannotBeOpenedSaysSo) {
    test_support::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder.path() / "PIPE.HEX").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "DIR.HEX");
    // The message is promkit's; the reason, for a caller that asks, the
    // system's, without the path the caller names already.
    const std::pair<const char*, const char*> cases[] = {
        {"MISSING.HEX", "No such file or directory"}, {"PIPE.HEX", "not a regular file"}, {"DIR.HEX", "not a regular file"}};
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        Bytes block(256, 0xEE);
        std::string why;
        const auto loaded = load_image_file(folder.path() / name, block, block.size(), &why);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), message_cannot_open_image);
        EXPECT_EQ(why, reason);
        EXPECT_EQ(block, Bytes(256, 0));
    }
}

}  // namespace
}  // namespace builder::core::testing
