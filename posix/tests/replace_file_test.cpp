#include "posix/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "posix/seam.h"
#include "posix/whole_io.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReplaceFile : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return folder.path() / name; }
    test_support::TempFolder folder;
};

TEST_F(ReplaceFile, NewFileIsWrittenWhole) {
    EXPECT_FALSE(posix::replace_file(at("X.HEX"), "new", posix::Backup::keep_one));
    EXPECT_EQ(slurp(at("X.HEX")), "new");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"X.HEX"});
}

TEST_F(ReplaceFile, KeepsOneBackupGeneration) {
    std::ofstream(at("X.HEX")) << "first";
    std::ofstream(at("X.BAK")) << "older";
    EXPECT_FALSE(posix::replace_file(at("X.HEX"), "second", posix::Backup::keep_one));
    EXPECT_EQ(slurp(at("X.HEX")), "second");
    EXPECT_EQ(slurp(at("X.BAK")), "first");
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"X.BAK", "X.HEX"}));
}

TEST_F(ReplaceFile, WithoutBackupTheOldContentGoes) {
    std::ofstream(at("out")) << "old";
    EXPECT_FALSE(posix::replace_file(at("out"), "new"));
    EXPECT_EQ(slurp(at("out")), "new");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"out"});
}

TEST_F(ReplaceFile, SymbolicLinkIsReplacedAtItsTarget) {
    fs::create_directory(at("real"));
    std::ofstream(at("real/data.hlp")) << "old";
    fs::create_symlink("real/data.hlp", at("link.hlp"));
    EXPECT_FALSE(posix::replace_file(at("link.hlp"), "new"));
    EXPECT_TRUE(fs::is_symlink(at("link.hlp")));
    EXPECT_EQ(slurp(at("real/data.hlp")), "new");
    EXPECT_EQ(names_in(at("real")), std::vector<std::string>{"data.hlp"});
}

TEST_F(ReplaceFile, FifoAndDirectoryAreRefusedAndLeftInPlace) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    fs::create_directory(at("dir"));
    for (const char* name : {"pipe", "dir"}) {
        SCOPED_TRACE(name);
        const auto failed = posix::replace_file(at(name), "x", posix::Backup::keep_one);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->step, posix::ReplaceStep::resolve);
    }
    EXPECT_TRUE(fs::is_fifo(at("pipe")));
    EXPECT_TRUE(fs::is_directory(at("dir")));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"dir", "pipe"}));
    EXPECT_EQ(posix::replace_file(at("pipe"), "x")->message, at("pipe").string() + ": not a regular file");
    EXPECT_EQ(posix::replace_file(at("dir"), "x")->message, at("dir").string() + ": is a directory");
}

TEST_F(ReplaceFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    std::ofstream(at("X.HEX")) << "old";
    posix::Seam full = posix::seam();
    full.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    posix::ScopedSeam scoped(full);
    const auto failed = posix::replace_file(at("X.HEX"), "new", posix::Backup::keep_one);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, posix::ReplaceStep::write);
    EXPECT_EQ(slurp(at("X.HEX")), "old");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"X.HEX"});
}

TEST_F(ReplaceFile, FailedRenameAfterTheBackupLeavesBothFiles) {
    std::ofstream(at("X.HEX")) << "old";
    posix::Seam seam = posix::seam();
    // The backup's rename goes through; the one into place fails.
    seam.rename = [](const char* from, const char* to) -> int {
        if (std::string(to).ends_with(".HEX")) {
            errno = EXDEV;
            return -1;
        }
        return ::rename(from, to);
    };
    posix::ScopedSeam scoped(seam);
    const auto failed = posix::replace_file(at("X.HEX"), "new", posix::Backup::keep_one);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, posix::ReplaceStep::rename);
    EXPECT_EQ(slurp(at("X.BAK")), "old");
    EXPECT_EQ(slurp(failed->temporary), "new");
    EXPECT_FALSE(fs::exists(at("X.HEX")));
}

TEST_F(ReplaceFile, TemporaryNamesFollowTheCallersSchemeAndSkipTakenOnes) {
    std::ofstream(at("TAA.AAA")) << "taken";
    const auto names = [](unsigned attempt) -> std::optional<std::string> {
        if (attempt > 1) return std::nullopt;
        return attempt == 0 ? "TAA.AAA" : "TAA.AAB";
    };
    auto made = posix::create_temporary_beside(at("sub.hex"), names);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->path, at("TAA.AAB"));
    auto none = posix::create_temporary_beside(at("sub.hex"), names);
    ASSERT_FALSE(none);
    EXPECT_EQ(slurp(at("TAA.AAA")), "taken");
}

TEST_F(ReplaceFile, BackupNameReplacesOrAddsTheExtension) {
    EXPECT_EQ(posix::backup_name("/a/b/x.hex"), fs::path("/a/b/x.BAK"));
    EXPECT_EQ(posix::backup_name("/a/b.d/noext"), fs::path("/a/b.d/noext.BAK"));
}

TEST_F(ReplaceFile, BackupOfAMissingFileKeepsTheOlderBackup) {
    std::ofstream(at("X.BAK")) << "only copy";
    const auto r = posix::backup_file(at("X.HEX"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), at("X.HEX").string() + ": No such file or directory");
    EXPECT_EQ(slurp(at("X.BAK")), "only copy");
}

}  // namespace
