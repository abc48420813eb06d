// The image file reader: how a file is recognised, what each record does,
// what happens at the end of the block, and files that are no files.
#include "builder/core/files/image_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <numeric>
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

// A record with the checksum its bytes need, in lower-case digits.
std::string with_checksum(const std::string& record) {
    std::uint32_t sum = 0;
    for (std::size_t i = 1; i + 1 < record.size(); i += 2) sum += hex_field(record, i, 2);
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02x", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + checksum;
}

struct ReadOutcome {
    bool read;
    std::uint32_t length;
    HexFileFaults faults;
    Bytes block;
};

// The text fed in pieces that start at the given places.
ReadOutcome read_in_pieces(std::string_view text, std::size_t size, const std::vector<std::size_t>& cuts) {
    ReadOutcome outcome{true, 0, {}, Bytes(size)};
    IntelHexReader reader(outcome.block);
    std::size_t at = 0;
    for (std::size_t k = 0; outcome.read && k <= cuts.size(); ++k) {
        const std::size_t end = k < cuts.size() ? cuts[k] : text.size();
        outcome.read = reader.feed(text.substr(at, end - at));
        at = end;
    }
    outcome.read = outcome.read && reader.finish();
    outcome.length = reader.length();
    outcome.faults = reader.faults();
    return outcome;
}

void expect_same(const ReadOutcome& a, const ReadOutcome& b) {
    ASSERT_EQ(a.read, b.read);
    EXPECT_EQ(a.block, b.block);
    if (!a.read) return;
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.faults.faulty_records, b.faults.faulty_records);
    EXPECT_EQ(a.faults.first_line, b.faults.first_line);
    EXPECT_EQ(a.faults.last_line, b.faults.last_line);
    EXPECT_EQ(a.faults.end_record, b.faults.end_record);
    EXPECT_EQ(hex_file_refusal(a.faults), hex_file_refusal(b.faults));
}

// Sound data records are taken at once, everything else character by
// character, so both ways must find the same in every file: the same
// bytes, length, faults and lines. Pieces of one character never hold a
// record whole (always the careful way); one piece holds all that can be
// taken at once, and a cut anywhere leaves a record to each side.
TEST(ImageFileReader, QuickAndCarefulReadingFindTheSame) {
    // Data records of 2, 32, 16, 1 and no bytes. Each of the first three
    // ends where the one before wrote, the longer two with a byte 00. The
    // last, after the segment record, starts at the end of a block of
    // 0x10050 bytes and leaves the length as it was in one of 0x10060.
    const std::string file =
        with_checksum(":02005E0077AA") + "\r\n" +
        with_checksum(":20004000" + std::string("0123456789abcdefABCDEF0f1e2d3c4b5a69788796a5b4c3d2e1f0ff00") +
                      "123400") +
        "\n" + with_checksum(":10004000" + std::string(30, 'b') + "00") + "\r\n" + with_checksum(":020000021000") +
        "\r\n\r\n" + with_checksum(":0100000042") + "\v\f\r" + with_checksum(":00005000") + " \t" + ":00000001FF\r\n";
    // The block's end: beyond all, at the segment's empty record, just
    // after the 32 bytes and one short of them.
    const std::size_t sizes[] = {0x10060, 0x10050, 0x60, 0x5F};
    const ReadOutcome sound = read_in_pieces(file, sizes[0], {});
    ASSERT_TRUE(sound.faults.sound());
    ASSERT_EQ(sound.length, 0x10001u);
    std::vector<std::string> files = {file, file.substr(0, file.size() - 2), file.substr(0, 80),
                                      // A checksum that leaves the data out, and
                                      // one no digits where 00 belongs.
                                      ":0100000042ff\r\n" + file, ":01000000ff0g\r\n" + file};
    // Each character in turn something else (no digit, white space that
    // ends the word early or joins two, a digit that changes a field or
    // the sum), left out, or doubled.
    for (std::size_t at = 1; at < file.size(); ++at) {
        for (const char other : {'G', ' ', '\n', '\r', '/', '9', 'a', ':', '\xB0'}) {
            if (file[at] == other) continue;
            std::string changed = file;
            changed[at] = other;
            files.push_back(changed);
        }
        files.push_back(file.substr(0, at) + file.substr(at + 1));
        files.push_back(file.substr(0, at + 1) + file.substr(at));
    }
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        for (const std::size_t size : sizes) {
            std::vector<std::size_t> every_character;
            for (std::size_t i = 1; i < text.size(); ++i) every_character.push_back(i);
            const ReadOutcome careful = read_in_pieces(text, size, every_character);
            expect_same(read_in_pieces(text, size, {}), careful);

            Bytes block(size, 0xEE);
            const auto loaded = load_image_bytes(text, block);
            ASSERT_EQ(loaded.ok(), careful.read);
            EXPECT_EQ(block, careful.block);
            if (loaded) {
                EXPECT_EQ(loaded->length, careful.length);
            }
        }
    }
    // Cut in two at every place, the sound file and some changed ones.
    for (std::size_t k = 0; k < files.size(); k += 37) {
        SCOPED_TRACE(files[k]);
        const ReadOutcome whole = read_in_pieces(files[k], sizes[0], {});
        for (std::size_t cut = 1; cut < files[k].size(); ++cut) {
            SCOPED_TRACE(cut);
            expect_same(read_in_pieces(files[k], sizes[0], {cut}), whole);
        }
    }
}

// Every two characters, in every place of the vector registers' sixteen
// and of the pairs left after them, decode as the table says, and the
// portable way agrees, sums included.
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
            const std::size_t pairs = 16 + static_cast<std::size_t>(first % 3);
            const std::size_t lane = static_cast<std::size_t>(first + second) % pairs;
            std::string text = filler.substr(0, 2 * pairs);
            text[2 * lane] = static_cast<char>(first);
            text[2 * lane + 1] = static_cast<char>(second);
            const bool good = digit(first) >= 0 && digit(second) >= 0;
            std::uint8_t portable[24] = {}, best[24] = {};
            const DecodedPairs by_table = decode_hex_pairs_portable(text.data(), pairs, portable);
            const DecodedPairs by_best = decode_hex_pairs(text.data(), pairs, best);
            ASSERT_EQ(by_table.digits, good) << first << " " << second;
            ASSERT_EQ(by_best.digits, good) << first << " " << second;
            if (!good) continue;
            ASSERT_EQ(portable[lane], digit(first) * 16 + digit(second));
            ASSERT_TRUE(std::equal(portable, portable + pairs, best)) << first << " " << second;
            const auto sum = static_cast<std::uint8_t>(std::accumulate(portable, portable + pairs, 0u));
            ASSERT_EQ(by_table.sum, sum) << first << " " << second;
            ASSERT_EQ(by_best.sum, sum) << first << " " << second;
        }
    }
    // The largest sums a record can have, of every length up to 255 bytes.
    const std::string highest(2 * 255, 'f');
    for (std::size_t pairs = 0; pairs <= 255; ++pairs) {
        std::uint8_t out[255];
        const auto sum = static_cast<std::uint8_t>(255 * pairs);
        EXPECT_EQ(decode_hex_pairs_portable(highest.data(), pairs, out).sum, sum) << pairs;
        EXPECT_EQ(decode_hex_pairs(highest.data(), pairs, out).sum, sum) << pairs;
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

// Mapped or read, a load gives the same block: a large binary file is
// mapped (and a change to it is told), every other file read.
TEST(ImageFileReader, AMappedLoadIsAReadLoad) {
    test_support::TempFolder folder;
    const std::size_t large = 256 * 1024;
    for (const std::size_t size : {std::size_t{100}, large - 1, large, large + 4095, std::size_t{0x10FFFF},
                                   std::size_t{0x110000}}) {
        for (const bool hex : {false, true}) {
            if (hex && size > large) continue;
            SCOPED_TRACE(std::to_string(size) + (hex ? " as Intel Hex" : " binary"));
            const Bytes content = pattern(size, 5);
            const auto path = folder.path() / (hex ? "IN.HEX" : "IN.BIN");
            if (hex) {
                write_file(path, hex_of(content));
            } else {
                write_file(path, content);
            }
            ContentBlock read(0x110000, size), mapped(0x110000, size);
            const auto by_read = load_image_file(path, read, 0);
            const auto by_map = load_image_file_mapped(path, mapped);
            ASSERT_EQ(by_read.ok(), by_map.ok());
            if (!by_read) {
                EXPECT_EQ(by_read.error(), by_map.error());
                continue;
            }
            EXPECT_EQ(by_read->format, by_map->format);
            EXPECT_EQ(by_read->length, by_map->length);
            ASSERT_TRUE(std::equal(read.begin(), read.end(), mapped.begin()));
            EXPECT_FALSE(mapped.file_changed());
            // Mapped or read, a later write to the file is told.
            const struct timespec times[2] = {{1, 0}, {1, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            EXPECT_EQ(mapped.file_changed().value_or(""), "was written to while it was read");
            EXPECT_FALSE(read.file_changed()) << "a block loaded the plain way watches nothing";
        }
    }
    // Cut short after a mapped load: the block reads zeros where the file
    // went, and says why its bytes are not the file's.
    write_file(folder.path() / "IN.BIN", pattern(large, 6));
    ContentBlock block(0x110000, large);
    ASSERT_TRUE(load_image_file_mapped(folder.path() / "IN.BIN", block));
    ASSERT_EQ(::truncate((folder.path() / "IN.BIN").c_str(), 4096), 0);
    EXPECT_TRUE(std::all_of(block.begin() + 4096, block.begin() + large, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(block.file_changed().value_or(""), "was cut short while it was read");
    ContentBlock moved(std::move(block));
    EXPECT_EQ(moved.file_changed().value_or(""), "was cut short while it was read");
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
