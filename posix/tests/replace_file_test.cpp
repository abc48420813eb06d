/*
 * Runs file replacement against real files in temporary folders, then compares what the call
 * reports with the names and contents left behind. To force a failure, a test copies the table of
 * system calls from posix::seam(), swaps an entry for a failing one and installs the copy with a
 * ScopedSeam, which has to live across the call under test. The result of replace_file is true
 * when it failed, so EXPECT_FALSE stands for success. Tests that also need the fate of the backup
 * call replace_resolved and read outcome.done.
 */
#include "posix/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "posix/seam.h"
#include "posix/whole_io.h"
#include "testing/killing_seam.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorted because directory_iterator gives no fixed order. Dot files are listed too, so a forgotten
// temporary makes an exact comparison fail.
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
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the replacement starts.
    std::ofstream(at("X.HEX")) << "first";
    std::ofstream(at("X.BAK")) << "older";
    EXPECT_FALSE(posix::replace_file(at("X.HEX"), "second", posix::Backup::keep_one));
    EXPECT_EQ(slurp(at("X.HEX")), "second");
    // The generations move up by one: "first" takes the backup name and "older" is gone.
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
    // The link's text is relative and is resolved from the folder that holds the link, not from
    // the working directory.
    fs::create_symlink("real/data.hlp", at("link.hlp"));
    EXPECT_FALSE(posix::replace_file(at("link.hlp"), "new"));
    EXPECT_TRUE(fs::is_symlink(at("link.hlp")));
    EXPECT_EQ(slurp(at("real/data.hlp")), "new");
    // The exact listing shows that no temporary was left in the target's folder either.
    EXPECT_EQ(names_in(at("real")), std::vector<std::string>{"data.hlp"});
}

TEST_F(ReplaceFile, FifoAndDirectoryAreRefusedAndLeftInPlace) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    fs::create_directory(at("dir"));
    for (const char* name : {"pipe", "dir"}) {
        SCOPED_TRACE(name);
        const auto failed = posix::replace_file(at(name), "x", posix::Backup::keep_one);
        // ASSERT rather than EXPECT, since the next line reaches into the failure.
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->step, posix::ReplaceStep::resolve);
    }
    EXPECT_TRUE(fs::is_fifo(at("pipe")));
    EXPECT_TRUE(fs::is_directory(at("dir")));
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"dir", "pipe"}));
    EXPECT_EQ(posix::replace_file(at("pipe"), "x")->message, at("pipe").string() + ": not a regular file");
    EXPECT_EQ(posix::replace_file(at("dir"), "x")->message, at("dir").string() + ": is a directory");
}

// Where the file system makes no unnamed files, the new file is written
// under its temporary name from the start.
posix::Seam without_unnamed_files() {
    // Starts from the table in force, so all entries but open_unnamed keep working.
    posix::Seam s = posix::seam();
    s.open_unnamed = [](const char*) -> int {
        // The error Linux gives for O_TMPFILE on a file system that does not support it.
        errno = EOPNOTSUPP;
        return -1;
    };
    return s;
}

TEST_F(ReplaceFile, AFailedWriteOrSyncLeavesTheOldFileAndNoTemporary) {
    const struct {
        const char* what;
        bool unnamed;
        bool sync_fails;  // else the write
        int error;
        posix::ReplaceStep step;
    } cases[] = {
        {"a full disk", true, false, ENOSPC, posix::ReplaceStep::write},
        {"a size limit, named temporary", false, false, EFBIG, posix::ReplaceStep::write},
        {"the sync, unnamed temporary", true, true, EIO, posix::ReplaceStep::sync},
        {"the sync, named temporary", false, true, EIO, posix::ReplaceStep::sync},
    };
    // A folder for each case keeps the leftovers of one out of the listing of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempFolder here;
        std::ofstream(here.path() / "X.HEX") << "old";
        posix::Seam failing = c.unnamed ? posix::seam() : without_unnamed_files();
        // A static needs no capture, so the lambdas below still convert to plain function
        // pointers.
        static int error;
        // Assigned apart from the declaration because a static is initialised only once: with an
        // initialiser the EFBIG and EIO cases would still report ENOSPC.
        error = c.error;
        if (c.sync_fails) {
            failing.fsync = [](int) {
                errno = error;
                return -1;
            };
        } else {
            failing.write = [](int, const void*, std::size_t) -> ssize_t {
                errno = error;
                return -1;
            };
        }
        // The override has to end with the iteration: the third case copies posix::seam() again
        // and needs a working write to get as far as the sync.
        posix::ScopedSeam scoped(failing);
        const auto failed = posix::replace_file(here.path() / "X.HEX", "new", posix::Backup::keep_one);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->step, c.step);
        EXPECT_TRUE(failed->message.ends_with(std::strerror(c.error))) << failed->message;
        EXPECT_EQ(slurp(here.path() / "X.HEX"), "old");
        // No X.BAK either: a failure this early comes before any backup is made.
        EXPECT_EQ(names_in(here.path()), std::vector<std::string>{"X.HEX"});
    }
}

TEST_F(ReplaceFile, FailedRenameLeavesTheOldFileAtItsNameAndTheNewBesideIt) {
    std::ofstream(at("X.HEX")) << "old";
    posix::Seam seam = posix::seam();
    // The backup's rename goes through; the one into place fails.
    seam.rename = [](const char* from, const char* to) -> int {
        // Tells the two renames apart by destination: one to X.BAK reaches the real call, one to
        // X.HEX fails.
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
    EXPECT_EQ(slurp(at("X.HEX")), "old");
    // The backup was already in place when the last rename failed, so "old" is found under both
    // names.
    EXPECT_EQ(slurp(at("X.BAK")), "old");
    // Unlike after a failed write, the temporary is complete here; it is kept and the failure
    // names it, so the new content can still be recovered.
    EXPECT_EQ(slurp(failed->temporary), "new");
}

TEST_F(ReplaceFile, AKillAtAnyStepLeavesTheOldOrTheNewFileAndTheirBackups) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
        const posix::ScopedSeam scoped(unnamed ? posix::seam() : without_unnamed_files());
        test_support::kill_at_every_step([](const auto& killed) {
            // Built inside the callback so that every run starts from the same two files, whatever
            // an earlier one left.
            test_support::TempFolder here;
            const fs::path name = here.path() / "X.HEX";
            std::ofstream(name) << "old";
            std::ofstream(here.path() / "X.BAK") << "older";
            // The negation turns "no failure" into true, the value the callable hands back for a
            // completed replacement.
            const bool finished = killed([&] { return !posix::replace_file(name, "new", posix::Backup::keep_one); });
            const std::string now = slurp(name);
            const std::string backup = slurp(here.path() / "X.BAK");
            // A missing file would read as empty and match neither text, so this also checks that
            // the name never disappears.
            EXPECT_TRUE(now == "old" || now == "new") << now;
            EXPECT_TRUE(backup == "older" || backup == "old") << backup;
            // The new file only ever takes the name with the old one saved.
            if (now == "new") {
                // Of the four pairings this rules out "new" beside "older", where the content
                // "old" would be lost. The other three are legitimate stopping points.
                EXPECT_EQ(backup, "old");
            }
            // A killed run may leave a temporary behind, so the exact listing is asked only of a
            // run that finished.
            if (finished) {
                EXPECT_EQ(names_in(here.path()), (std::vector<std::string>{"X.BAK", "X.HEX"}));
            }
        });
    }
}

// For x.BAK the backup name is the file's own name, and y.bak and z.Bak differ from theirs only in
// case. The replacement must succeed, report own_backup_name and create no second file such as
// y.BAK.
TEST_F(ReplaceFile, AFileNamedAsItsOwnBackupIsReplacedWithoutOne) {
    for (const char* name : {"x.BAK", "y.bak", "z.Bak"}) {
        SCOPED_TRACE(name);
        test_support::TempFolder here;
        std::ofstream(here.path() / name) << "old";
        posix::ReplaceOptions options;
        options.backup = posix::Backup::keep_one;
        const auto outcome =
            posix::replace_resolved(here.path() / name, [](int fd) { return posix::write_all(fd, "new"); }, options);
        ASSERT_FALSE(outcome.failure) << outcome.failure->message;
        EXPECT_EQ(outcome.done.backup, posix::BackupKept::own_backup_name);
        EXPECT_EQ(slurp(here.path() / name), "new");
        EXPECT_EQ(names_in(here.path()), std::vector<std::string>{name});
    }
}

TEST_F(ReplaceFile, WithoutHardLinksTheBackupIsACopy) {
    std::ofstream(at("X.HEX")) << "old";
    posix::Seam seam = posix::seam();
    seam.link = [](const char*, const char*) -> int {
        // EPERM is what link() reports on Linux when the file system has no hard links.
        errno = EPERM;
        return -1;
    };
    posix::ScopedSeam scoped(seam);
    EXPECT_FALSE(posix::replace_file(at("X.HEX"), "new", posix::Backup::keep_one));
    EXPECT_EQ(slurp(at("X.HEX")), "new");
    EXPECT_EQ(slurp(at("X.BAK")), "old");
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"X.BAK", "X.HEX"}));
}

TEST_F(ReplaceFile, ABackupThatCannotBeMadeStopsOrIsSkippedAsAsked) {
    std::ofstream(at("X.HEX")) << "old";
    // A directory under the backup's name cannot give way to a file, which makes the backup fail
    // without any seam.
    fs::create_directory(at("X.BAK"));
    posix::ReplaceOptions options;
    const auto write_new = [](int fd) { return posix::write_all(fd, "new"); };
    options.backup = posix::Backup::keep_one;
    const auto stopped = posix::replace_resolved(at("X.HEX"), write_new, options);
    ASSERT_TRUE(stopped.failure);
    EXPECT_EQ(stopped.failure->step, posix::ReplaceStep::backup);
    EXPECT_EQ(slurp(at("X.HEX")), "old");
    // The new content was written before the backup was tried, so it survives in the temporary
    // that the failure names.
    EXPECT_EQ(slurp(stopped.failure->temporary), "new");
    // Without this the leftover would show up in the listing at the end of the test.
    fs::remove(stopped.failure->temporary);

    options.backup = posix::Backup::keep_one_if_possible;
    const auto went_on = posix::replace_resolved(at("X.HEX"), write_new, options);
    ASSERT_FALSE(went_on.failure);
    // The same obstacle is no failure now: the file is replaced, and the reason for the missing
    // backup is passed on in backup_problem.
    EXPECT_EQ(went_on.done.backup, posix::BackupKept::not_made);
    EXPECT_EQ(went_on.done.backup_problem, at("X.BAK").string() + ": is a directory");
    EXPECT_EQ(slurp(at("X.HEX")), "new");
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"X.BAK", "X.HEX"}));
}

TEST_F(ReplaceFile, TemporaryNamesFollowTheCallersSchemeAndSkipTakenOnes) {
    std::ofstream(at("TAA.AAA")) << "taken";
    // Called with a rising attempt number; nullopt says that the scheme has no more names to
    // offer.
    const auto names = [](unsigned attempt) -> std::optional<std::string> {
        if (attempt > 1) return std::nullopt;
        return attempt == 0 ? "TAA.AAA" : "TAA.AAB";
    };
    // Attempt 0 gives TAA.AAA, which exists, so attempt 1 supplies TAA.AAB.
    auto made = posix::create_temporary_beside(at("sub.hex"), names);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->path, at("TAA.AAB"));
    // Both names are taken by now, so attempt 2 gets nullopt and the call fails instead of reusing
    // a file.
    auto none = posix::create_temporary_beside(at("sub.hex"), names);
    ASSERT_FALSE(none);
    EXPECT_EQ(slurp(at("TAA.AAA")), "taken");
}

TEST_F(ReplaceFile, BackupNameReplacesOrAddsTheExtension) {
    EXPECT_EQ(posix::backup_name("/a/b/x.hex"), fs::path("/a/b/x.BAK"));
    // The dot in the folder b.d is no extension: only the last path component counts.
    EXPECT_EQ(posix::backup_name("/a/b.d/noext"), fs::path("/a/b.d/noext.BAK"));
}

// The names that go are a dot, the file's name, a dot, six letters or digits and ".tmp". Of the
// files created here only the first two fit; the others miss by one detail each, such as five
// characters instead of six, a longer ending or another file's name.
TEST_F(ReplaceFile, StaleTemporariesOfAKilledWriterGoWhenTheLockHolderAsks) {
    std::ofstream(at("X.HEX")) << "old";
    // Only names of this file's own scheme go; anything near it stays.
    for (const char* name : {".X.HEX.AbC12z.tmp", ".X.HEX.q9Q9q9.tmp", ".X.HEX.AbC12.tmp", ".X.HEX.AbC12z.tmpx",
                             "X.HEX.AbC12z", ".Y.HEX.AbC12z.tmp", "X.HEX.backup"}) {
        std::ofstream(at(name)) << "left";
    }
    // The name fits the scheme, but a directory is not a temporary file and has to stay.
    fs::create_directory(at(".X.HEX.dirdir.tmp"));
    posix::ReplaceOptions options;
    options.remove_stale_temporaries = true;
    const auto outcome =
        posix::replace_resolved(at("X.HEX"), [](int fd) { return posix::write_all(fd, "new"); }, options);
    ASSERT_FALSE(outcome.failure);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{".X.HEX.AbC12.tmp", ".X.HEX.AbC12z.tmpx",
                                                                 ".X.HEX.dirdir.tmp", ".Y.HEX.AbC12z.tmp", "X.HEX",
                                                                 "X.HEX.AbC12z", "X.HEX.backup"}));
}

// With no X.HEX there is nothing to back up, and clearing X.BAK as in an ordinary replacement
// would destroy the only copy.
TEST_F(ReplaceFile, ANewNameLeavesAnOlderBackupAlone) {
    std::ofstream(at("X.BAK")) << "only copy";
    EXPECT_FALSE(posix::replace_file(at("X.HEX"), "new", posix::Backup::keep_one));
    EXPECT_EQ(slurp(at("X.BAK")), "only copy");
    EXPECT_EQ(slurp(at("X.HEX")), "new");
}

}  // namespace
