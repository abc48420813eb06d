// Merging the image into an image file: the ROM checksum, the format kept,
// the temporary file beside the file, and the state each failure leaves.
#include "builder/core/files/rom_merge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

#include "builder/core/files/image_file_save.h"
#include "builder/core/files/image_file_writer.h"
#include "builder/core/tests/image_test_files.h"
#include "posix/seam.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// 131,072 bytes, enough for the longest ROM a header can state: FFh units of 512 bytes are
// 130,560.
constexpr std::size_t block_size = 0x20000;


// An image unlike the default one, so its bytes show where they land.
ConfigImage test_image() {
    ConfigImage image = default_image;
    image.device_id = 0x1234;
    image.revision_id = 0x56;
    return image;
}

// `content` with the test image at 40h.
Bytes merged(Bytes content) {
    // The copy does not grow the content, so it must already reach the end of the image, at 80h.
    // Taking it by value leaves the caller's bytes as they were, for comparing with the backup.
    const ImageBytes image = image_bytes(test_image());
    std::copy(image.begin(), image.end(), content.begin() + 0x40);
    return content;
}


class RomMerge : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return folder.path() / name; }

    MergeOutcome merge(const std::string& name) {
        // Works on the fixture's block, so a test can choose the room by replacing the block first
        // and can look at the merged bytes in it afterwards.
        return merge_image_file(at(name), block, test_image(), [this](std::string_view m) { notes.emplace_back(m); });
    }

    test_support::TempFolder folder;
    // Stays the same across several merges in one test, so what an earlier file left in it must
    // not show up in a later one.
    Bytes block = Bytes(block_size);
    std::vector<std::string> notes;
};

// The third header byte counts units of 512 bytes. With a block of 1024, a 2 just fits and a 3,
// meaning 1536 bytes, does not. The length goes in as 100 and is raised to the ROM's own length
// only when the checksum is fixed.
TEST(RomChecksum, FixesOnlyASignedImageWithALength) {
    const struct {
        const char* what;
        Bytes head;
        std::size_t block;
        RomChecksum result;
        std::uint32_t length;
    } cases[] = {
        {"no signature", {0x55, 0xAB, 0x01}, 1024, RomChecksum::not_a_rom, 100},
        {"a length of 0", {0x55, 0xAA, 0x00}, 1024, RomChecksum::not_a_rom, 100},
        {"512 bytes, longer than the content", {0x55, 0xAA, 0x01}, 1024, RomChecksum::fixed, 512},
        {"1024 bytes, the whole block", {0x55, 0xAA, 0x02}, 1024, RomChecksum::fixed, 1024},
        {"longer than the block", {0x55, 0xAA, 0x03}, 1024, RomChecksum::no_room, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block = pattern(c.block);
        std::copy(c.head.begin(), c.head.end(), block.begin());
        const Bytes before = block;
        std::uint32_t length = 100;
        EXPECT_EQ(fix_rom_checksum(block, length), c.result);
        EXPECT_EQ(length, c.length);
        if (c.result == RomChecksum::fixed) {
            // The sum over the whole ROM length must be 0 modulo 256, and the next check allows
            // only the last byte of that length to have changed.
            EXPECT_EQ(std::accumulate(block.begin(), block.begin() + length, 0u) % 256, 0u);
            EXPECT_TRUE(std::equal(block.begin(), block.begin() + length - 1, before.begin()));
        } else {
            EXPECT_EQ(block, before);
        }
    }
}

TEST_F(RomMerge, A32KRomIsFixedUpAndWrittenAs1024Records) {
    Bytes rom = pattern(0x8000);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    // 40h units of 512 bytes are 32,768, exactly the size of the content, so nothing is padded and
    // the checksum falls on its last byte, 7FFFh.
    rom[2] = 0x40;
    write_file(at("ROM.HEX"), hex_of(rom));
    const auto done = merge("ROM.HEX");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->format, ImageFormat::intel_hex);
    EXPECT_EQ(done->checksum, RomChecksum::fixed);
    Bytes expected = merged(rom);
    // The sum is taken after the image is in place, because the image changes it, and leaves out
    // the old last byte. If the other bytes already add up to a multiple of 256, the result is
    // 100h, which the cast turns into 0.
    expected[0x7FFF] = static_cast<std::uint8_t>(0x100 - std::accumulate(expected.begin(), expected.end() - 1, 0u) % 256);
    const std::string text = read_file(at("ROM.HEX"));
    EXPECT_EQ(text, hex_of(expected));
    // 32,768 bytes at 32 to a record make 1024 data records, and the end record is the last line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1025);
    EXPECT_EQ(std::accumulate(expected.begin(), expected.end(), 0u) % 256, 0u);
    EXPECT_EQ(read_file(at("ROM.BAK")), hex_of(rom));
    EXPECT_EQ(names_in(folder.path()), (Names{"ROM.BAK", "ROM.HEX"}));
}

TEST_F(RomMerge, FilesAreWrittenBackWholeInTheirOwnFormat) {
    Bytes unsigned_head = pattern(128);
    Bytes no_length = pattern(128);
    no_length[0] = 0x55;
    no_length[1] = 0xAA;
    no_length[2] = 0x00;
    Bytes short_rom(0x400);
    short_rom[0] = 0x55;
    short_rom[1] = 0xAA;
    short_rom[2] = 0x02;
    // The last byte the file supplies, at 90h, past the image so that it survives the merge. The
    // header says 2 units, so the file written must run on to 400h, with the checksum at 3FFh.
    short_rom[0x90] = 0x77;
    Bytes short_rom_expected = merged(short_rom);
    short_rom_expected[0x3FF] = static_cast<std::uint8_t>(
        0x100 - std::accumulate(short_rom_expected.begin(), short_rom_expected.end() - 1, 0u) % 256);
    // The case for this content also has a record putting 22h at 74h, which is missing here
    // because the image covers 40h to 7Fh and overwrites it. The length follows from the highest
    // address, 8Fh, not from the record that comes last. Its data records carry no checksum byte
    // and are still accepted.
    Bytes gaps(0x90);
    gaps[0] = 0x11;
    gaps[0x8F] = 0x33;
    const Bytes binary = pattern(1000);
    Bytes short_binary(0x80);
    // Only 16 bytes come from the file; 10h to 3Fh must be zeros and the image then ends the file
    // at 80h.
    std::fill_n(short_binary.begin(), 16, std::uint8_t{1});
    const struct {
        const char* what;
        std::string file;
        std::string expected;
    } cases[] = {
        {"128 bytes without signature: four records", hex_of(unsigned_head), hex_of(merged(unsigned_head))},
        {"a signature with a length of 0: no checksum", hex_of(no_length), hex_of(merged(no_length))},
        // The records cover 91h bytes; the ROM says 400h.
        {"a ROM shorter than it says: padded to its length",
         ":0300000055AA02FC\r\n:0100900077F8\r\n:00000001FF\r\n", hex_of(short_rom_expected)},
        {"records with gaps, in odd lengths and order: zeros in the gaps",
         ":0100740022 :01008F0033 :0100000011\r\n:00000001FF\r\n", hex_of(merged(gaps))},
        {"binary stays binary", std::string(binary.begin(), binary.end()),
         [&] { const Bytes m = merged(binary); return std::string(m.begin(), m.end()); }()},
        // The image must land in the file, however little the file held.
        {"a binary file ending before the image: stretched to hold it", std::string(16, '\x01'),
         [&] { const Bytes m = merged(short_binary); return std::string(m.begin(), m.end()); }()},
        {"Intel Hex without data records: the image and zeros before it", ":00000001FF\r\n",
         hex_of(merged(Bytes(0x80)))},
    };
    // All cases run on one block and one file name. The case with gaps follows a ROM that left AAh
    // at address 1 and expects 0 there, so each merge has to clear the block before loading.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(at("IMAGE.DAT"), c.file);
        const auto done = merge("IMAGE.DAT");
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(read_file(at("IMAGE.DAT")), c.expected);
        // From the second case on, a backup from the case before is already there and must be
        // replaced.
        EXPECT_EQ(read_file(at("IMAGE.BAK")), c.file);
    }
    EXPECT_EQ(names_in(folder.path()), (Names{"IMAGE.BAK", "IMAGE.DAT"}));
    EXPECT_TRUE(notes.empty());
}

TEST_F(RomMerge, ARomLongerThanTheBlockIsNotedAndMergedUnfixed) {
    Bytes rom = pattern(0x100);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0xFF;  // 130,560 bytes
    // The ROM states 130,560 bytes and this block has 65,536. The fixture's usual block would have
    // held it, and the checksum would have been fixed.
    block = Bytes(0x10000);
    write_file(at("ROM.HEX"), hex_of(rom));
    const auto done = merge("ROM.HEX");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->checksum, RomChecksum::no_room);
    EXPECT_EQ(notes, (std::vector<std::string>{std::string(message_rom_checksum_no_room)}));
    // The missing checksum does not stop the merge: the image goes in and the file keeps its 256
    // bytes instead of being padded to the stated length.
    EXPECT_EQ(read_file(at("ROM.HEX")), hex_of(merged(rom)));
}

TEST_F(RomMerge, TheTemporaryFileLiesBesideTheFileAndTakesAFreeName) {
    test_support::CurrentFolder elsewhere;
    fs::create_directories(at("stick/images"));
    // Occupies the first temporary name, so the merge has to move on to TAA.AAB and leave this
    // file's content alone.
    write_file(at("stick/images/TAA.AAA"), "someone's");
    write_file(at("stick/images/A.HEX"), hex_of(pattern(128)));
    posix::Seam noting = posix::seam();
    // Static so that the lambda below can reach it without capturing anything. It outlives the
    // test body, hence the clear before use.
    static std::vector<std::string> renames;
    renames.clear();
    noting.rename = [](const char* from, const char* to) {
        // Only the file names are kept, as the folder's path differs from run to run.
        renames.push_back(fs::path(from).filename().string() + ">" + fs::path(to).filename().string());
        return ::rename(from, to);
    };
    const posix::ScopedSeam seam(noting);
    ASSERT_TRUE(merge("stick/images/A.HEX"));
    // The old file's second name, made as a link, becomes the backup; the
    // merged file takes the free name after it, just before its rename.
    EXPECT_EQ(renames, (std::vector<std::string>{"TAA.AAB>A.BAK", "TAA.AAB>A.HEX"}));
    EXPECT_EQ(names_in(at("stick/images")), (Names{"A.BAK", "A.HEX", "TAA.AAA"}));
    EXPECT_EQ(read_file(at("stick/images/TAA.AAA")), "someone's");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(RomMerge, TwoMergesInARowKeepTheStateBeforeTheSecond) {
    const Bytes original = pattern(128);
    write_file(at("A.HEX"), hex_of(original));
    ASSERT_TRUE(merge("A.HEX"));
    const std::string after_first = read_file(at("A.HEX"));
    ASSERT_TRUE(merge("A.HEX"));
    // The backup is the file as the second merge found it, so the original is no longer on disk.
    // Merging the same image again changes no byte, which is why the file itself also equals the
    // first result.
    EXPECT_EQ(read_file(at("A.BAK")), after_first);
    EXPECT_EQ(read_file(at("A.HEX")), after_first);
    EXPECT_EQ(names_in(folder.path()), (Names{"A.BAK", "A.HEX"}));
}

TEST_F(RomMerge, EachFailureLeavesItsStateBehind) {
    const std::string original = hex_of(pattern(128));
    const std::string merged_text = hex_of(merged(pattern(128)));
    const struct {
        const char* what;
        posix::Seam seam;
        bool backup_is_a_directory;
        std::string_view message;
        Names files;
    } cases[] = {
        {"the output fails", failing_writes(), false, message_temporary_write_failed, {"A.HEX"}},
        {"the backup fails", posix::seam(), true, message_backup_failed, {"A.BAK", "A.HEX", "TAA.AAA"}},
        {"the rename fails", failing_temporary_rename(), false, message_rename_failed, {"A.BAK", "A.HEX", "TAA.AAA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder here;
        write_file(here.path() / "A.HEX", original);
        // A directory under the backup's name cannot be replaced by a file, which makes the backup
        // step fail without any seam.
        if (c.backup_is_a_directory) fs::create_directory(here.path() / "A.BAK");
        MergeOutcome done;
        {
            // The seam lasts for this inner scope only, so that the checks below read the folder
            // through the normal calls again.
            const posix::ScopedSeam seam(c.seam);
            done = merge_image_file(here.path() / "A.HEX", block, test_image(), {});
        }
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), c.message);
        // Failed output leaves no temporary file, while a failed backup or rename leaves the
        // finished one for the user. Only the rename failure comes late enough for A.BAK to be a
        // real backup.
        EXPECT_EQ(names_in(here.path()), c.files);
        // Whatever failed, the name holds the file as it was.
        EXPECT_EQ(read_file(here.path() / "A.HEX"), original);
        if (fs::is_regular_file(here.path() / "TAA.AAA")) {
            EXPECT_EQ(read_file(here.path() / "TAA.AAA"), merged_text);
        }
        // The block holds the merged content whatever became of the files.
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 128), merged(pattern(128)));
    }
}

TEST_F(RomMerge, AFileThatCannotBeReadIsLeftAlone) {
    // The middle record sets segment 2000h, so the last byte belongs at 20000h, one past the end
    // of the 131,072-byte block.
    write_file(at("BIG.HEX"), ":0100000011 :020000022000DC :0100000022");
    const auto done = merge("BIG.HEX");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), message_image_too_large);
    // Neither a backup nor a temporary file appears, because reading fails before anything is
    // written.
    EXPECT_EQ(names_in(folder.path()), (Names{"BIG.HEX"}));
    EXPECT_FALSE(merge("MISSING.HEX"));
}

// Segment FFFFh with offset FFFFh puts the second byte at 10FFF0h, one
// past what Intel Hex can address. A save could go to binary instead; a
// merge keeps the file's format, so it says the file was not merged.
TEST_F(RomMerge, AnIntelHexFileWhoseDataReachesPast10FFEFhIsNotMerged) {
    // Large enough to hold address 10FFF0h; with the usual block the file would already be turned
    // away as too large to load, and the limit of the format would not be reached.
    block = Bytes(0x110000);
    // FFFF0h plus FFFFh is 10FFEFh, where AAh lands; BBh follows at 10FFF0h and does not wrap
    // round to the start of the segment.
    const std::string text = ":02000002FFFFFE\r\n:02FFFF00AABB9B\r\n:00000001FF\r\n";
    write_file(at("TOP.HEX"), text);
    const auto done = merge("TOP.HEX");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), message_merge_too_large_for_hex);
    EXPECT_NE(done.error(), message_too_large_for_hex);
    EXPECT_EQ(names_in(folder.path()), (Names{"TOP.HEX"}));
    EXPECT_EQ(read_file(at("TOP.HEX")), text);
}

}  // namespace
}  // namespace builder::core::testing
