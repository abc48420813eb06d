// Saves and merges that are killed at any step, raced by another writer or
// given a name that is its own backup: the name always holds a whole file.
#include <gtest/gtest.h>

#include <string>

#include "builder/core/files/image_file_save.h"
#include "builder/core/files/image_file_writer.h"
#include "builder/core/files/rom_merge.h"
#include "builder/core/image/nvram_content.h"
#include "builder/core/tests/image_test_files.h"
#include "posix/file_lock.h"
#include "testing/killing_seam.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Builds the content a merge with default options should produce: the default image laid over the
// bytes from 40h, the rest unchanged. The copy does not grow the content, so it must already reach
// past the end of the image.
Bytes with_default_image(Bytes content) {
    const ImageBytes image = image_bytes(default_image);
    std::copy(image.begin(), image.end(), content.begin() + 0x40);
    return content;
}

// A write of X.HEX, killed at every step, over "older" as X.BAK; `check`
// gets what X.HEX and X.BAK hold after each kill.
template <typename Write, typename Check>
void kill_at_every_step(const std::string& old_text, const Write& write, const Check& check) {
    // The folder and both files are made anew inside the callback, so what one kill leaves behind
    // cannot reach the next round. The check reads the files before the folder goes out of scope.
    test_support::kill_at_every_step([&](const auto& killed) {
        test_support::TempFolder here;
        write_file(here.path() / "X.HEX", old_text);
        write_file(here.path() / "X.BAK", "older");
        killed([&] { return write(here.path() / "X.HEX"); });
        check(read_file(here.path() / "X.HEX"), read_file(here.path() / "X.BAK"));
    });
}

TEST(WholeWrites, ASaveKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    // Records of 32 bytes go out one write each: many steps to be killed at.
    const Bytes content = pattern(2048);
    // A different seed and length keep the old text distinct from the new one; otherwise the
    // checks below could not tell which file they found.
    const std::string old_text = hex_of(pattern(128, 7));
    kill_at_every_step(
        old_text, [&](const fs::path& name) { return bool(save_image_file(name, ImageFormat::intel_hex, content)); },
        [&](const std::string& now, const std::string& backup) {
            EXPECT_TRUE(now == old_text || now == hex_of(content)) << now.size() << " bytes";
            EXPECT_TRUE(backup == "older" || backup == old_text);
            // Once the name holds the new file, the old one must already be the backup. This fixes
            // the order of the steps: a kill between them may leave the old text under both names,
            // but not lose it.
            if (now != old_text) {
                EXPECT_EQ(backup, old_text);
            }
        });
}

TEST(WholeWrites, AMergeKilledAtAnyStepLeavesTheOldOrTheMergedFile) {
    const Bytes old_content = pattern(1024, 3);
    const std::string old_text = hex_of(old_content);
    // The merged file keeps the 1024 bytes of the old one; only the part under the image differs.
    const std::string merged_text = hex_of(with_default_image(old_content));
    Bytes block(0x20000);
    kill_at_every_step(
        old_text, [&](const fs::path& name) { return bool(merge_image_file(name, block, default_image, {})); },
        [&](const std::string& now, const std::string& backup) {
            EXPECT_TRUE(now == old_text || now == merged_text) << now.size() << " bytes";
            EXPECT_TRUE(backup == "older" || backup == old_text);
        });
}

TEST(WholeWrites, AFileNamedAsItsOwnBackupIsSavedAndMergedOverWithoutLoss) {
    test_support::TempFolder folder;
    const fs::path name = folder.path() / "x.BAK";
    write_file(name, hex_of(pattern(128)));
    const auto saved = save_image_file(name, ImageFormat::intel_hex, pattern(256, 2));
    ASSERT_TRUE(saved) << saved.full_error();
    // The backup name for x.BAK is x.BAK itself, so no second copy can be kept, and the result has
    // to say so.
    EXPECT_EQ(saved->backup, posix::BackupKept::own_backup_name);
    EXPECT_EQ(read_file(name), hex_of(pattern(256, 2)));

    Bytes block(0x20000);
    const auto merged = merge_image_file(name, block, default_image, {});
    ASSERT_TRUE(merged) << merged.full_error();
    EXPECT_EQ(merged->replaced.backup, posix::BackupKept::own_backup_name);
    // The merge starts from what the save above left, so the expected bytes are the 256 new ones
    // with the image laid over them, not the original 128.
    EXPECT_EQ(read_file(name), hex_of(with_default_image(pattern(256, 2))));
    // Neither a temporary file nor a lock file may remain beside it.
    EXPECT_EQ(names_in(folder.path()), Names{"x.BAK"});
}

TEST(WholeWrites, AFileAnotherProgramWritesIsNeitherSavedNorMerged) {
    test_support::TempFolder folder;
    const fs::path name = folder.path() / "X.HEX";
    const std::string old_text = hex_of(pattern(128));
    write_file(name, old_text);
    // Held until the end of the test, so both the save and the merge below run into it.
    auto other = posix::lock_for_writing(name);
    ASSERT_EQ(other.status, posix::LockAttempt::Status::held);
    const std::string in_use = name.string() + ": in use by another program";

    const auto saved = save_image_file(name, ImageFormat::intel_hex, pattern(256));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), in_use);
    Bytes block(0x20000);
    const auto merged = merge_image_file(name, block, default_image, {});
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error(), in_use);
    EXPECT_EQ(read_file(name), old_text);
    // The lock file belongs to the holder above. No X.BAK is listed: a refused write must give up
    // before it touches the backup.
    EXPECT_EQ(names_in(folder.path()), (Names{".X.HEX.lock", "X.HEX"}));
}

}  // namespace
}  // namespace builder::core::testing
