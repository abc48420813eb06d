// t720x's writers of image files as a hostile caller meets them: killed at
// any step of an image set, run under a file-size limit, or run while
// another program writes the same file. The name always holds a whole file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "builder/core/files/image_file_reader.h"
#include "posix/file_lock.h"
#include "testing/killing_seam.h"
#include "testing/temp_folder.h"
#include "tools/t720x/tests/t720x_run.h"

namespace t720x::testing {
namespace {

namespace fs = std::filesystem;

// Runs t720x's image commands on files in temporary folders, mostly a 64 KiB Intel Hex file that
// the tool itself made, and checks what is left on disk afterwards. Commands run through run() in
// the test's process, or through start() as a child when a test needs a process limit or a second
// program. Each start() is paired with one finish(), which reaps the child; only then are its
// output files complete and fit to read.
std::string text_of(const fs::path& path) {
    const Bytes bytes = file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// A 64 KiB Intel Hex image file, as t720x itself writes one.
fs::path hex_file(const fs::path& folder) {
    write_bytes(folder / "seed.bin", pattern(0x10000));
    const fs::path file = folder / "board.hex";
    const ToolRun made = run({"image", "convert", (folder / "seed.bin").string(), file.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    // The seed goes before the file is handed out: the file-size test lists the folder and accepts
    // only board.hex and the child's own output files.
    fs::remove(folder / "seed.bin");
    return file;
}

struct Process {
    pid_t pid;
    fs::path out;
    fs::path err;
};

// The real t720x in a child, its output in files; `file_size_limit` as
// ulimit -f would set it, SIGXFSZ left as a shell leaves it.
Process start(const fs::path& folder, const std::vector<std::string>& args, const std::string& tag,
              rlim_t file_size_limit = RLIM_INFINITY) {
    Process p{-1, folder / (tag + ".out"), folder / (tag + ".err")};
    std::vector<std::string> all{T720X_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers go into the strings of `all`, so `all` must be complete before this loop and
    // stay unchanged until execv. Building the list before the fork also leaves the child no
    // memory to allocate.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    p.pid = ::fork();
    if (p.pid == 0) {
        const int out = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::signal(SIGXFSZ, SIG_DFL);
        // Resource limits survive execv, so the limit set here holds for t720x itself. It counts
        // for each file, the redirected output files included.
        const rlimit limit{file_size_limit, file_size_limit};
        if (file_size_limit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return p;
}

// The exit status, or 128 + the signal that ended it.
int finish(const Process& p) {
    int status = 0;
    ::waitpid(p.pid, &status, 0);
    // SIGKILL is 9, so a killed child gives 137, and a failed execv gives 127. Neither can be
    // mistaken for the tool's own 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ImageWriters, AnImageSetKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    test_support::TempFolder seed;
    const fs::path seed_file = hex_file(seed.path());
    const std::string old_text = text_of(seed_file);
    // One undisturbed run on the seed shows what a finished set writes; the killed runs below
    // start again from old_text.
    ASSERT_EQ(run({"image", "set", seed_file.string(), "device_id=1234"}).status, 0);
    const std::string new_text = text_of(seed_file);
    // With equal texts, the check after each kill could not tell a finished set from one that
    // never wrote.
    ASSERT_NE(new_text, old_text);
    test_support::kill_at_every_step([&](const auto& killed) {
        // Each kill gets a new folder, so a backup or half-made file from an earlier step cannot
        // count for this one.
        test_support::TempFolder here;
        const fs::path file = here.path() / "board.hex";
        write_bytes(file, Bytes(old_text.begin(), old_text.end()));
        killed([&] { return run({"image", "set", file.string(), "device_id=1234"}).status == 0; });
        const std::string now = text_of(file);
        EXPECT_TRUE(now == old_text || now == new_text) << now.size() << " bytes";
        const std::string backup = text_of(here.path() / "board.BAK");
        // A backup not yet made reads as empty text, because file_bytes gives no bytes for a file
        // it cannot open. A backup holding just part of the old text fails both comparisons.
        EXPECT_TRUE(backup.empty() || backup == old_text) << backup.size() << " bytes";
    });
}

TEST(ImageWriters, AFileSizeLimitIsTheSaveFailureAndTheOldFileStays) {
    test_support::TempFolder folder;
    const fs::path file = hex_file(folder.path());
    const std::string old_text = text_of(file);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"image", "set", file.string(), "device_id=1234"},
          std::vector<std::string>{"image", "merge", file.string(), "--default-image"},
          std::vector<std::string>{"image", "convert", file.string(), file.string()}}) {
        SCOPED_TRACE(args[1]);
        // The limit is 65536 bytes, while Intel Hex spends two characters on each data byte:
        // 0x10000 bytes need more than 131072 characters, so a full save must run into it.
        const Process p = start(folder.path(), args, "limited", 64 * 1024);
        // SIGXFSZ is at its default when the program starts and would end it at the first write
        // past the limit. Status 1 therefore means the program kept the signal from ending it and
        // reported the failed write.
        EXPECT_EQ(finish(p), 1) << "ended by a signal, or not refused";
        const std::string err = text_of(p.err);
        EXPECT_EQ(err.rfind("t720x: " + file.string() + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
        EXPECT_EQ(text_of(file), old_text);
        EXPECT_FALSE(fs::exists(folder.path() / "board.BAK"));
    }
    // A partly written temporary file from any of the three commands would show up here;
    // limited.out and limited.err are the children's own output.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "board.hex" || name.starts_with("limited.")) << name << " left behind";
    }
}

TEST(ImageWriters, ASecondWriterIsRefusedAndChangesNothing) {
    test_support::TempFolder folder;
    const fs::path file = hex_file(folder.path());
    const std::string old_text = text_of(file);
    // The test's own process holds the lock, and the commands run as children, so to them it is
    // the other program.
    auto first = posix::lock_for_writing(file);
    ASSERT_EQ(first.status, posix::LockAttempt::Status::held);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"image", "set", file.string(), "device_id=1234"},
          std::vector<std::string>{"image", "merge", file.string(), "--default-image"},
          std::vector<std::string>{"image", "new", file.string()}}) {
        SCOPED_TRACE(args[1]);
        const Process p = start(folder.path(), args, "second");
        EXPECT_EQ(finish(p), 1);
        EXPECT_EQ(text_of(p.err), "t720x: " + file.string() + ": in use by another program\n");
        EXPECT_EQ(text_of(file), old_text);
    }
    // An empty lock takes the place of the held one and so releases the file. The set that then
    // succeeds shows that the lock alone caused the refusals.
    first.lock = posix::FileLock();
    const Process p = start(folder.path(), {"image", "set", file.string(), "device_id=1234"}, "later");
    EXPECT_EQ(finish(p), 0) << text_of(p.err);
}

TEST(ImageWriters, SetAndMergeAtOnceEachGiveAWholeFile) {
    test_support::TempFolder folder;
    const fs::path file = hex_file(folder.path());
    const std::string in_use = "t720x: " + file.string() + ": in use by another program\n";
    // Which child gets to the file first is chance, so the race is run ten times, each round on
    // the file the last one left.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Process set = start(folder.path(), {"image", "set", file.string(), "device_id=1234"}, "set");
        const Process merge = start(folder.path(), {"image", "merge", file.string(), "--default-image"}, "merge");
        for (const Process* p : {&set, &merge}) {
            const int status = finish(*p);
            // Both may succeed, one after the other. Status 1 passes only with the exact in-use
            // message, so any other failure of a save still fails the test.
            EXPECT_TRUE(status == 0 || (status == 1 && text_of(p->err) == in_use)) << text_of(p->err);
        }
        // The block is larger than the 0x10000 bytes expected, so the length checked below comes
        // from the file and not from the size of the buffer.
        std::vector<std::uint8_t> block(0x110000);
        const auto loaded = builder::core::load_image_file(file, block);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(loaded->format, builder::core::ImageFormat::intel_hex);
        EXPECT_EQ(loaded->length, 0x10000u);
    }
}

TEST(ImageWriters, AFileNamedAsItsOwnBackupSaysNoBackupWasKept) {
    test_support::TempFolder folder;
    // A backup takes the file's name with the extension BAK, as board.hex gives board.BAK, so for
    // x.BAK the two names are the same.
    const fs::path file = folder.path() / "x.BAK";
    write_bytes(file, pattern(0x80));
    const ToolRun r = run({"image", "set", file.string(), "device_id=1234"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, file.string() + ": image set (binary, 128 bytes); no backup kept: the file is its own backup name\n");
    EXPECT_EQ(file_bytes(file).size(), 0x80u);
    // One entry in the folder means that neither a backup under another name nor a temporary file
    // was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace t720x::testing
