// Saving an image file: the backup generation, the files that cannot be
// made, a full disk, and names that are links.
#include "builder/core/files/image_file_save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "builder/core/files/image_file_writer.h"
#include "builder/core/tests/image_test_files.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {
namespace {

namespace fs = std::filesystem;



using Names = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so names_in can be compared with the complete
// list of expected files: a leftover temporary file or an unwanted backup shows up as an extra
// name.
class ImageFileSave : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return folder.path() / name; }
    test_support::TempFolder folder;
    // Larger than the full disks below.
    const Bytes content = pattern(3000);
};

// The index is written as five base-26 digits, A for 0 and the last letter changing fastest,
// behind a fixed T. So 26 carries once and gives TAA.ABA, and 26 cubed carries past the dot to
// TAB.AAA. The index just past the last of the 11881376 names gives no name instead of wrapping
// round to TAA.AAA.
TEST_F(ImageFileSave, TemporaryNamesRunInAlphabeticalOrder) {
    EXPECT_EQ(temporary_image_name(0), "TAA.AAA");
    EXPECT_EQ(temporary_image_name(1), "TAA.AAB");
    EXPECT_EQ(temporary_image_name(26), "TAA.ABA");
    EXPECT_EQ(temporary_image_name(26 * 26 * 26), "TAB.AAA");
    EXPECT_EQ(temporary_image_name(26 * 26 * 26 * 26 * 26 - 1), "TZZ.ZZZ");
    EXPECT_EQ(temporary_image_name(26 * 26 * 26 * 26 * 26), std::nullopt);
}

TEST_F(ImageFileSave, ANewNameMakesOnlyTheFile) {
    ASSERT_TRUE(save_image_file(at("NEW.HEX"), ImageFormat::intel_hex, content));
    ASSERT_TRUE(save_image_file(at("new.bin"), ImageFormat::binary, content));
    EXPECT_EQ(names_in(folder.path()), (Names{"NEW.HEX", "new.bin"}));
    EXPECT_EQ(read_file(at("NEW.HEX")), hex_of(content));
    EXPECT_EQ(bytes_of(read_file(at("new.bin"))), content);
}

TEST_F(ImageFileSave, SavingOverAFileKeepsItAsTheOneBackup) {
    write_file(at("X.HEX"), "previous");
    write_file(at("X.BAK"), "older");
    ::chmod(at("X.HEX").c_str(), 0640);
    // X.BAK exists already, so the save has to replace it: "previous" takes the place of "older",
    // and no second generation is kept.
    ASSERT_TRUE(save_image_file(at("X.HEX"), ImageFormat::intel_hex, content));
    EXPECT_EQ(names_in(folder.path()), (Names{"X.BAK", "X.HEX"}));
    EXPECT_EQ(read_file(at("X.BAK")), "previous");
    EXPECT_EQ(read_file(at("X.HEX")), hex_of(content));
    struct stat st {};
    ASSERT_EQ(::stat(at("X.HEX").c_str(), &st), 0);
    // The mask drops the file type bits. The new file carries the permissions of the one it
    // replaces.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A name without an extension gets one for its backup all the same.
    write_file(at("IMAGE"), "previous");
    ASSERT_TRUE(save_image_file(at("IMAGE"), ImageFormat::binary, content));
    EXPECT_EQ(read_file(at("IMAGE.BAK")), "previous");
}

TEST_F(ImageFileSave, ALinkStaysALinkAndItsTargetIsBackedUp) {
    fs::create_directory(at("real"));
    write_file(at("real/x.hex"), "previous");
    // The target is relative, so it is resolved from the link's own folder. The save has to follow
    // it: a rename onto LINK.HEX itself would put a plain file in place of the link.
    fs::create_symlink("real/x.hex", at("LINK.HEX"));
    ASSERT_TRUE(save_image_file(at("LINK.HEX"), ImageFormat::intel_hex, content));
    EXPECT_TRUE(fs::is_symlink(at("LINK.HEX")));
    EXPECT_EQ(read_file(at("real/x.hex")), hex_of(content));
    // The backup takes its name from the target and lies beside it, not beside the link.
    EXPECT_EQ(read_file(at("real/x.BAK")), "previous");
}

TEST_F(ImageFileSave, WhatCannotBeMadeIsRefusedAndNothingMoves) {
    fs::create_directory(at("DIR.HEX"));
    // One name lies in a folder that does not exist, the other is taken by a directory. The
    // listing shows that DIR.HEX was neither renamed to a backup nor joined by a temporary file.
    for (const char* name : {"missing/X.HEX", "DIR.HEX"}) {
        SCOPED_TRACE(name);
        const auto saved = save_image_file(at(name), ImageFormat::intel_hex, content);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), message_cannot_create_save_file);
        EXPECT_EQ(names_in(folder.path()), (Names{"DIR.HEX"}));
    }
    // What is no regular file is never renamed to make its backup.
    ASSERT_EQ(::mkfifo(at("PIPE.HEX").c_str(), 0600), 0);
    const auto saved = save_image_file(at("PIPE.HEX"), ImageFormat::binary, content);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), message_cannot_create_save_file);
    EXPECT_EQ(names_in(folder.path()), (Names{"DIR.HEX", "PIPE.HEX"}));
}

TEST_F(ImageFileSave, IntelHexBeyondTheLastSegmentTouchesNothing) {
    write_file(at("X.HEX"), "previous");
    // The length is refused before X.HEX is renamed. Binary has no segment addresses to run out
    // of, so the same length saves below.
    const auto saved = save_image_file(at("X.HEX"), ImageFormat::intel_hex, pattern(hex_content_limit + 1));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), message_too_large_for_hex);
    EXPECT_EQ(names_in(folder.path()), (Names{"X.HEX"}));
    EXPECT_TRUE(save_image_file(at("X.BIN"), ImageFormat::binary, pattern(hex_content_limit + 1)));
}

TEST_F(ImageFileSave, AFileSizeLimitFailsTheSaveAndLeavesTheOldFileAtItsName) {
    write_file(at("X.HEX"), "previous");
    write_file(at("Y.BIN"), "previous");
    write_file(at("Y.BAK"), "older");
    {
        // The 3000 bytes take more than 6000 hex digits, so the write hits the limit part way. The
        // limit holds for the whole process until the block ends, which is why the successful save
        // stands outside it.
        const FileSizeLimit full(1000);
        const auto hex = save_image_file(at("X.HEX"), ImageFormat::intel_hex, content);
        ASSERT_FALSE(hex);
        EXPECT_EQ(hex.error(), message_hex_save_failed);
        EXPECT_NE(hex.failure->detail.find(std::strerror(EFBIG)), std::string::npos) << hex.failure->detail;
        const auto binary = save_image_file(at("Y.BIN"), ImageFormat::binary, pattern(5000));
        ASSERT_FALSE(binary);
        EXPECT_EQ(binary.error(), message_binary_save_failed);
        // Nothing of the failed saves is left, and the backups are as they were.
        EXPECT_EQ(names_in(folder.path()), (Names{"X.HEX", "Y.BAK", "Y.BIN"}));
    }
    EXPECT_EQ(read_file(at("X.HEX")), "previous");
    EXPECT_EQ(read_file(at("Y.BIN")), "previous");
    EXPECT_EQ(read_file(at("Y.BAK")), "older");
    ASSERT_TRUE(save_image_file(at("X.HEX"), ImageFormat::intel_hex, content));
    EXPECT_EQ(read_file(at("X.BAK")), "previous");
}

TEST_F(ImageFileSave, AChangedSourceFailsTheSaveAfterTheWriteAndMovesNothing) {
    write_file(at("X.HEX"), "previous");
    write_file(at("X.BAK"), "older");
    int asked = 0;
    // The last argument is asked about the source: a text is the reason to fail, and nullopt lets
    // the save go on. The text reaches the failure detail unchanged, under the general message for
    // the format.
    const auto saved = save_image_file(at("X.HEX"), ImageFormat::intel_hex, content, [&]() -> std::optional<std::string> {
        ++asked;
        return "IN.BIN was cut short while it was read";
    });
    ASSERT_FALSE(saved);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(saved.error(), message_hex_save_failed);
    EXPECT_EQ(saved.failure->detail, "IN.BIN was cut short while it was read");
    EXPECT_EQ(names_in(folder.path()), (Names{"X.BAK", "X.HEX"}));
    EXPECT_EQ(read_file(at("X.HEX")), "previous");
    EXPECT_EQ(read_file(at("X.BAK")), "older");
    // Asked after the whole file is written, and a sound source saves.
    std::string written_by_then;
    // The format follows the argument, not the extension: X.HEX receives plain binary here.
    ASSERT_TRUE(save_image_file(at("X.HEX"), ImageFormat::binary, content, [&]() -> std::optional<std::string> {
        written_by_then = "asked";
        return std::nullopt;
    }));
    EXPECT_EQ(written_by_then, "asked");
    EXPECT_EQ(bytes_of(read_file(at("X.HEX"))), content);
    EXPECT_EQ(read_file(at("X.BAK")), "previous");
}

TEST_F(ImageFileSave, WhenNoBackupCanBeMadeTheOldFileIsReplacedOnlyWhole) {
    write_file(at("X.HEX"), "previous");
    // A file cannot be renamed over a directory, even an empty one, so this blocks the backup's
    // name.
    fs::create_directory(at("X.BAK"));
    {
        // With no backup to fall back on, X.HEX is the only copy of the old content, so a write
        // that fails part way must not have reached it.
        const FileSizeLimit full(1000);
        const auto saved = save_image_file(at("X.HEX"), ImageFormat::intel_hex, content);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), message_hex_save_failed);
    }
    EXPECT_EQ(read_file(at("X.HEX")), "previous");
    EXPECT_EQ(names_in(folder.path()), (Names{"X.BAK", "X.HEX"}));
    // A backup that cannot be made does not stop the save; once it succeeds, the old content is
    // gone.
    ASSERT_TRUE(save_image_file(at("X.HEX"), ImageFormat::intel_hex, content));
    EXPECT_EQ(read_file(at("X.HEX")), hex_of(content));
    EXPECT_TRUE(fs::is_directory(at("X.BAK")));
    EXPECT_EQ(names_in(folder.path()), (Names{"X.BAK", "X.HEX"}));
}

}  // namespace
}  // namespace builder::core::testing
