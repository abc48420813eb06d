// "Merge with File" through the program: the picker, the messages in their
// order, and the program's state, which the merge leaves as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <numeric>
#include <string>

#include "builder/core/files/image_file_writer.h"
#include "builder/core/tests/image_test_files.h"
#include "builder/state.h"
#include "posix/seam.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace fs = std::filesystem;
using namespace core;
using namespace core::testing;
namespace key = screen::key;


// Save, merge, and into the picker: the folder holds machine/ and then the
// test's own entries.
const std::vector<std::uint16_t> merge_keys = {key::of_char('s'), key::of_char('m')};

// Runs the whole program on files in the test's folder, then checks the files and `state`. The
// waits found by text keep their order, so a message's position among them can be used as an index
// into the recorded screens.
class Merge : public ProgramTest {
protected:
    // The key waits that show `text`.
    std::vector<std::size_t> waits_with(const std::string& text) const {
        std::vector<std::size_t> found;
        for (std::size_t n = 0; n < wait_count(); ++n) {
            if (screen_has(wait_screen(n), text)) found.push_back(n);
        }
        return found;
    }
};

TEST_F(Merge, AROMInAnotherDirectoryIsFixedUpWithoutAWord) {
    fs::create_directory(folder.path() / "stick");
    Bytes rom = pattern(0x200);
    // 55h AAh is the signature of an expansion ROM, and the third byte is its length in units of
    // 512 bytes: 1 gives 200h, exactly the size of this file.
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0x01;
    write_file(folder.path() / "stick" / "ROM.HEX", hex_of(rom));
    keys(merge_keys);
    // Down passes machine/ to reach stick/, the first Enter opens it, the second picks ROM.HEX,
    // and Esc leaves the main menu. With the two merge keys that makes the six waits.
    keys({key::down, key::enter, key::enter, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    // The picker, and then straight back in the main menu.
    ASSERT_EQ(wait_count(), 6u);
    EXPECT_TRUE(screen_has(wait_screen(4), "ROM.HEX"));
    EXPECT_TRUE(screen_has(wait_screen(5), "[ Main Menu ]"));

    Bytes expected = rom;
    const ImageBytes image = image_bytes(default_image);
    std::copy(image.begin(), image.end(), expected.begin() + 0x40);
    // The last byte makes the whole ROM sum to 0 modulo 256, so it must be worked out after the
    // image is copied in. If the rest sums to 30h, it is D0h; if the rest sums to 0, the 100h is
    // cut to 00h.
    expected[0x1FF] = static_cast<std::uint8_t>(0x100 - std::accumulate(expected.begin(), expected.end() - 1, 0u) % 256);
    EXPECT_EQ(read_file(folder.path() / "stick" / "ROM.HEX"), hex_of(expected));
    EXPECT_EQ(read_file(folder.path() / "stick" / "ROM.BAK"), hex_of(rom));
    // The temporary file must be gone from both the ROM's directory and the folder the program
    // started in.
    EXPECT_FALSE(fs::exists(folder.path() / "stick" / "TAA.AAA"));
    EXPECT_FALSE(fs::exists(folder.path() / "TAA.AAA"));
    // A way of saving: the name, the image and the valid length stay.
    EXPECT_EQ(state.ImageFileName, "NVRAM.HEX");
    EXPECT_EQ(state.ConfigImage, default_image);
    EXPECT_EQ(state.NvramContent.valid_length, 128u);
    // The content buffer does hold the merged ROM of 200h bytes, although valid_length above still
    // says 128.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), state.NvramContent.bytes.begin()));
}

TEST_F(Merge, FailuresAreReportedInTheirBoxes) {
    write_file(folder.path() / "A.HEX", hex_of(pattern(128)));
    // The type 04 record supplies 0020h as the upper half of the address, which puts the data byte
    // at 200000h, 2 MiB in. That is what brings up the memory message.
    write_file(folder.path() / "BIG.HEX", ":020000040020DA :0100000011");
    const struct {
        const char* what;
        std::vector<std::uint16_t> pick;
        posix::Seam seam;
        std::vector<std::string> messages;
    } cases[] = {
        {"nothing chosen", {key::esc}, posix::seam(), {"Unable to open Intel Hex file for read"}},
        {"the read fails", {key::end, key::enter}, posix::seam(), {"Insufficient memory to load file!!!"}},
        {"the rename fails", {key::end, key::up, key::enter}, failing_temporary_rename(),
         {"Unable to rename temp filename to Intel Hex filename"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Waits pile up over the runs of this loop, so each case has to look from its own first
        // wait on.
        const std::size_t first = wait_count();
        keys(merge_keys);
        keys(c.pick);
        keys({key::space, key::esc});
        {
            // The seam lasts for this run alone; the block ends it before the boxes are examined
            // and the next case begins.
            const posix::ScopedSeam seam(c.seam);
            ASSERT_EQ(run_promkit(), 0);
        }
        std::vector<std::string> boxes;
        for (std::size_t n = first; n < wait_count(); ++n) {
            if (!screen_has(wait_screen(n), "[ Error ]")) continue;
            for (const std::string& message : c.messages) {
                if (screen_has(wait_screen(n), message)) boxes.push_back(message);
            }
        }
        // Comparing the lists checks the order and the number of boxes: a message seen at two
        // waits would be listed twice.
        EXPECT_EQ(boxes, c.messages);
    }
    EXPECT_EQ(read_file(folder.path() / "A.BAK"), hex_of(pattern(128)));
    EXPECT_EQ(read_file(folder.path() / "A.HEX"), hex_of(pattern(128)));
    Bytes merged = pattern(128);
    const ImageBytes image = image_bytes(default_image);
    std::copy(image.begin(), image.end(), merged.begin() + 0x40);
    // The failed rename comes after the backup and the temporary file are written, so the merged
    // bytes are left in TAA.AAA while A.HEX keeps its old content.
    EXPECT_EQ(read_file(folder.path() / "TAA.AAA"), hex_of(merged));
    EXPECT_EQ(read_file(folder.path() / "BIG.HEX"), ":020000040020DA :0100000011");
}

TEST_F(Merge, AFileWithFaultyRecordsIsMergedAsItReadsAndTheBuilderSaysSoAfter) {
    // A flipped checksum digit, letters in the next record's checksum, and
    // no end record.
    write_file(folder.path() / "BAD.HEX", ":0400000001020305b2\r\n:0100800011zz\r\n");
    keys(merge_keys);
    keys({key::end, key::enter, key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    // The two bad checksums make up the count. Only the first is described, and the lacking end
    // record has a sentence of its own.
    const auto warned = waits_with("The file had 2 faulty records, loaded as they read; the first at line 1:");
    ASSERT_EQ(warned.size(), 1u);
    const screen::TextScreen& box = wait_screen(warned[0]);
    EXPECT_TRUE(screen_has(box, "[ Error ]"));
    EXPECT_TRUE(screen_has(box, "checksum B2h where the record's bytes need F1h."));
    EXPECT_TRUE(screen_has(box, "The file has no end record."));
    // Said once the merge is done: the file already holds what was read,
    // written back sound, with the image at 40h.
    Bytes merged(0x81);
    merged[0] = 0x01;
    merged[1] = 0x02;
    merged[2] = 0x03;
    merged[3] = 0x05;
    // The highest address read, just past the image at 40h to 7Fh, which is why 81h bytes are
    // expected. The gap between the two records is expected as zeros.
    merged[0x80] = 0x11;
    const ImageBytes image = image_bytes(default_image);
    std::copy(image.begin(), image.end(), merged.begin() + 0x40);
    EXPECT_EQ(read_file(folder.path() / "BAD.HEX"), hex_of(merged));
    EXPECT_EQ(read_file(folder.path() / "BAD.BAK"), ":0400000001020305b2\r\n:0100800011zz\r\n");
    EXPECT_EQ(state.NvramContent.valid_length, 128u);
}

TEST_F(Merge, AROMLongerThanTheContentIsNotedBeforeTheMergeGoesOn) {
    // The machine has to be set up before the run, as its memory decides how much content the
    // program can hold.
    open_machine(10240 + 0x400);
    Bytes rom = pattern(0x100);
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0x04;  // 2 KiB, twice the content's capacity
    write_file(folder.path() / "ROM.BIN", rom);
    keys(merge_keys);
    keys({key::end, key::enter, key::space, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    EXPECT_EQ(waits_with("Unable to update checksum due to shortage of memory").size(), 1u);
    Bytes expected = rom;
    const ImageBytes image = image_bytes(default_image);
    // Only the image differs from the original ROM: with the checksum step given up, no byte is
    // adjusted to fix the sum, and the file keeps its 100h bytes.
    std::copy(image.begin(), image.end(), expected.begin() + 0x40);
    EXPECT_EQ(bytes_of(read_file(folder.path() / "ROM.BIN")), expected);
    EXPECT_EQ(bytes_of(read_file(folder.path() / "ROM.BAK")), rom);
}

}  // namespace
}  // namespace builder::testing
