// The files of a machine under faults: kills, a full disk, programs that
// make the same machine at once, symbolic links, and names that lead to
// something other than a regular file. Each ends with one clear line and
// loses no nvRAM byte.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "machine/sim/default_machine.h"
#include "machine/sim/description.h"
#include "machine/sim/machine_lock.h"
#include "machine/sim/tests/sim_fixture.h"
#include "posix/seam.h"

namespace machine::sim::testing {
namespace {

namespace fs = std::filesystem;

// The directory iterator gives its entries in no set order, so the names are sorted; the tests can
// then compare them with a fixed list.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The board's contents the user has put there: what no failure may touch.
const std::string kept_bytes = [] {
    // 256 bytes is the size of a 24C02, so a file of these bytes has the right length for that
    // part. As 7 is odd, i * 7 modulo 256 takes every byte value once, and a blanked, shifted or
    // cut file shows up in a comparison.
    std::string bytes(256, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    return bytes;
}();

class MachineFiles : public SimFixture {
protected:
    fs::path nvram() const { return folder() / "board.nvram"; }
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the
    // bytes are in the file before a machine is opened on it.
    void keep_nvram() const { std::ofstream(nvram(), std::ios::binary) << kept_bytes; }
};

TEST_F(MachineFiles, WhatIsNoRegularFileIsNamedForWhatItIs) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> set_up;
        const char* opened;    // what open_sim_machine gets, in the folder
        const char* named;     // the file the message names
        // A std::string, as some cases append the system's own error text at run time.
        std::string problem;
    } cases[] = {
        {"a FIFO as the nvRAM file", [](const fs::path& f) { ::mkfifo((f / "board.nvram").c_str(), 0600); },
         "machine.json", "board.nvram", "is a FIFO, not an nvRAM file"},
        {"a directory as the nvRAM file", [](const fs::path& f) { fs::create_directory(f / "board.nvram"); },
         "machine.json", "board.nvram", "is a directory, not an nvRAM file"},
        {"a directory as the description",
         [](const fs::path& f) {
             // The folder is what gets opened, but the message must name the entry inside it that
             // is at fault.
             fs::create_directory(f / "m");
             fs::create_directory(f / "m" / "machine.json");
         },
         "m", "m/machine.json", "is a directory, not a machine description"},
        {"a FIFO as the description", [](const fs::path& f) { ::mkfifo((f / "fifo.json").c_str(), 0600); },
         "fifo.json", "fifo.json", "is a FIFO, not a machine description"},
        {"a missing description", [](const fs::path&) {}, "none.json", "none.json",
         std::string("cannot open the machine description: ") + std::strerror(ENOENT)},
        {"a folder without a description", [](const fs::path& f) { fs::create_directory(f / "empty"); }, "empty",
         "empty", "is a directory with no machine.json in it"},
        {"a folder whose description is a dangling link",
         [](const fs::path& f) {
             // The folder does have an entry machine.json here, so the answer is the failed open
             // of that entry, not "no machine.json in it" as for the empty folder.
             fs::create_directory(f / "dangling");
             fs::create_symlink("gone.json", f / "dangling" / "machine.json");
         },
         "dangling", "dangling/machine.json", std::string("cannot open the machine description: ") + std::strerror(ENOENT)},
        {"a link that leads nowhere", [](const fs::path& f) { fs::create_symlink("gone.json", f / "link.json"); },
         "link.json", "link.json", std::string("cannot open the machine description: ") + std::strerror(ENOENT)},
        {"links in a loop",
         [](const fs::path& f) {
             // a.json leads to b.json and back again, so resolving either name ends in ELOOP
             // instead of ENOENT.
             fs::create_symlink("b.json", f / "a.json");
             fs::create_symlink("a.json", f / "b.json");
         },
         "a.json", "a.json", std::string("cannot open the machine description: ") + std::strerror(ELOOP)},
    };
    // Each case has a temporary folder of its own, so no set-up meets another's files. A good
    // machine.json is written first: in the two nvRAM cases the part file is then the one thing
    // wrong. Opening a FIFO for reading normally waits for a writer, and none comes here, so an
    // open that blocked would hang this test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test_support::TempFolder temp;
        const fs::path& f = temp.path();
        std::ofstream(f / "machine.json") << board_machine("24C02");
        c.set_up(f);
        const auto m = open_sim_machine(f / c.opened);
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error(), (f / c.named).string() + ": " + c.problem);
    }
}

TEST_F(MachineFiles, NoFailureToOpenTouchesTheNvram) {
    // Nesting 65,000 deep, an escape character in a key, the largest 32-bit number as memory size,
    // a part whose size is not the 256 bytes of the file, and junk after a NUL: the refusals arise
    // at different points, and the part file must outlast them all.
    const std::string hostile[] = {
        board_machine("24C02", R"(, "faults": )" + std::string(65'000, '[')),
        board_machine("24C02", R"(, "\u001b[2J": 1)"),
        board_machine("24C02", "", R"("free_memory": 4294967295, )"),
        board_machine("AT29C256"),
        board_machine("24C02") + std::string(1, '\0') + "junk",
    };
    for (const std::string& text : hostile) {
        // The first text is over 65,000 characters long; its start is enough to tell the cases
        // apart.
        SCOPED_TRACE(text.substr(0, 80));
        // Written anew for each text, so that damage done in one round is not blamed on the next.
        keep_nvram();
        const std::string error = open_error(text);
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Compared inside EXPECT_TRUE so that a failure does not print the binary bytes.
        EXPECT_TRUE(contents(nvram()) == kept_bytes);
    }
}

// Takes the place of write in the seam. It sets errno as the real call would, because the message
// expected below ends with the text for ENOSPC.
ssize_t disk_full(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(MachineFiles, ASparsePartFileGetsItsBlocksBeforeItIsMappedOrSaysTheDiskIsFull) {
    write_description(board_machine("AT29C256"));
    // Growing an empty file by resizing gives it a length without writing data, which leaves a
    // hole. 32768 is the AT29C256's size, so the file is neither empty nor of a wrong length, and
    // just its missing blocks are left to deal with.
    auto make_sparse = [&] {
        fs::remove(nvram());
        std::ofstream(nvram()).close();
        fs::resize_file(nvram(), 32768);
    };
    auto allocated = [&] {
        struct stat st {};
        ::stat(nvram().c_str(), &st);
        // st_blocks counts units of 512 bytes whatever the block size of the file system; a full
        // 32768 bytes are 64 of them.
        return static_cast<std::uint64_t>(st.st_blocks) * 512;
    };
    make_sparse();
    // Where the file system gives blocks at once, the later check of allocated() would pass
    // without proving anything, so the test stops here.
    ASSERT_LT(allocated(), 32768u) << "the file system makes no sparse files";
    {
        // Just the write is replaced; the other calls stay real. The seam lasts to the end of this
        // block, so the second open below writes to the disk again.
        const posix::ScopedSeam full({disk_full, ::rename, ::unlink, ::link, ::fsync, posix::seam().open_unnamed});
        const auto m = open_sim_machine(folder() / "machine.json");
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error(), nvram().string() + ": cannot allocate the nvRAM file's space on disk: " +
                                 std::strerror(ENOSPC));
    }
    EXPECT_TRUE(contents(nvram()) == std::string(32768, '\0'));
    auto m = open_sim_machine(folder() / "machine.json");
    ASSERT_TRUE(m) << m.error();
    // A store through a mapping into a hole raises SIGBUS when the disk is full, so the space has
    // to be claimed while an error can still be reported.
    EXPECT_GE(allocated(), 32768u);
    EXPECT_TRUE(contents(nvram()) == std::string(32768, '\0')) << "the bytes are kept";
}

TEST_F(MachineFiles, NoDescriptionIsWrittenOrReadBeyondItsBound) {
    const fs::path json = folder() / "machine.json";
    std::ofstream(json).close();
    // One byte over the bound is the smallest length that must be refused, and resizing reaches it
    // without writing 16 MB.
    fs::resize_file(json, max_description_bytes + 1);
    const auto read = open_sim_machine(json);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), json.string() + ": file is larger than 16777216 bytes");

    // A description that would be longer: a board losing 800,000 mailbox
    // writes, each written out on a line of its own.
    MachineDescription long_one = default_description();
    // Slot 9 gives the board a part file name not yet in the folder, which the last check looks
    // for.
    long_one.boards[0].location.slot = 9;
    auto& lost = long_one.boards[0].faults.lost_mailbox_writes;
    // The numbers run to 4,000,799,999, still below 2^32, and have ten digits each. The digits
    // alone make 8,000,000 bytes; it takes about 21 bytes an entry, with indent, comma and line
    // break, to pass 16,777,216.
    for (std::uint32_t n = 0; n < 800'000; ++n) lost.insert(lost.end(), 4'000'000'000u + n);
    // write_machine is handed the lock by its caller, so it is taken here and held until the test
    // ends.
    const auto lock = MachineLock::take(json);
    ASSERT_TRUE(lock) << lock.error();
    const auto written = write_machine(json, long_one, *lock);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find(": the description would take "), std::string::npos) << written.error();
    EXPECT_EQ(fs::file_size(json), max_description_bytes + 1) << "the old file stays";
    EXPECT_FALSE(fs::exists(folder() / "t720x-b0-s9.nvram")) << "nor is a part file made for it";
}

// A length of zero counts as a part file still to be made, unlike other wrong lengths, which are
// refused.
TEST_F(MachineFiles, AnEmptyPartFileIsMadeBlank) {
    std::ofstream(nvram()).close();
    auto m = open(board_machine("24C02"));
    ASSERT_TRUE(m);
    EXPECT_TRUE(contents(nvram()) == std::string(256, '\xFF'));
}

// SIGKILL cannot be caught, so no destructor or handler gets to tidy up: what is on disk at that
// moment is what stays. The return is there for the signature.
ssize_t killed(int, const void*, std::size_t) {
    ::raise(SIGKILL);
    return -1;
}

// Runs `step` in a child process that dies by SIGKILL at its first write.
void killed_at_first_write(const std::function<void()>& step) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child's copy of memory after the fork, so the parent's seam needs no
        // restoring.
        posix::seam().write = killed;
        // A step that makes no write comes back here and exits with 0, which the parent reports as
        // a failure.
        step();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

TEST_F(MachineFiles, AProgramKilledWhileMakingAMachineLeavesNoPartFile) {
    const fs::path made = folder() / "made";
    killed_at_first_write([&] { (void)write_default_machine(made); });
    EXPECT_FALSE(fs::exists(made / "t720x-b0-s5.nvram"));
    EXPECT_FALSE(fs::exists(made / "machine.json"));
    // The second attempt must succeed in the folder the dead program left, so nothing of its work,
    // its lock included, may stand in the way.
    const auto again = write_default_machine(made);
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(open_sim_machine(*again));
    EXPECT_TRUE(contents(made / "t720x-b0-s5.nvram") == std::string(256, '\xFF'));

    // The same while a program opening a machine makes its missing part file.
    const fs::path json = write_description(board_machine("24C16"));
    killed_at_first_write([&] { (void)open_sim_machine(json); });
    EXPECT_FALSE(fs::exists(nvram()));
    EXPECT_TRUE(open_sim_machine(json));
    EXPECT_TRUE(contents(nvram()) == std::string(2048, '\xFF'));
}

TEST_F(MachineFiles, ProgramsMakingTheDefaultMachineAtOnceAllFindItWhole) {
    constexpr int programs = 8;
    // The race exists only where there is no machine yet, so every round uses a new folder.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const fs::path made = folder() / ("state" + std::to_string(round));
        // The pipe is the starting gate. Each child blocks in read until no write end is open,
        // which is why it closes its own copy first; the parent's close then gives all eight an
        // end of file at once.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < programs; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(start[1]);
                char go = 0;
                (void)!::read(start[0], &go, 1);
                // What a program does when it finds no default machine:
                // it is told the machine is in use, or it opens it whole.
                const fs::path json = made / description_file_name;
                // Another child may make the machine between the exists check and the write, so
                // either step can fail with "in use". The lambda brings both failures to one
                // place.
                const auto opened = [&]() -> posix::Result<std::unique_ptr<Machine>> {
                    if (!fs::exists(json)) {
                        if (auto written = write_default_machine(made); !written) return posix::failure(written.error());
                    }
                    return open_sim_machine(json);
                }();
                // Exit codes tell the parent the outcome: 0 opened, 3 in use, 4 something else.
                // _exit keeps the child from running the test program's own end.
                if (opened) ::_exit(0);
                if (opened.error().find("in use by another program") != std::string::npos) ::_exit(3);
                std::fprintf(stderr, "%s\n", opened.error().c_str());
                ::_exit(4);
            }
            children.push_back(child);
        }
        ::close(start[0]);
        ::close(start[1]);  // every child starts now
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
                << "status " << status;
        }
        // The exact list also shows that no temporary file of a losing program is left; the lock
        // file does remain.
        EXPECT_EQ(names_in(made), (std::vector<std::string>{"machine.json", "machine.json.lock", "t720x-b0-s5.nvram"}));
        EXPECT_TRUE(contents(made / "t720x-b0-s5.nvram") == std::string(256, '\xFF'));
        EXPECT_TRUE(open_sim_machine(made / description_file_name));
    }
}

TEST_F(MachineFiles, AMachineIsKnownByItsRealPath) {
    const fs::path real = folder() / "real";
    const fs::path other = folder() / "other";
    fs::create_directories(real);
    fs::create_directories(other);
    std::ofstream(real / "machine.json") << board_machine("24C02");
    // A relative target is resolved from the folder of the link, here other/../real/machine.json.
    fs::create_symlink("../real/machine.json", other / "machine.json");
    fs::create_directory_symlink("real", folder() / "again");

    auto m = open_sim_machine(other / "machine.json");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(names_in(other), std::vector<std::string>{"machine.json"}) << "no lock and no nvRAM beside the link";
    EXPECT_EQ(names_in(real), (std::vector<std::string>{"board.nvram", "machine.json", "machine.json.lock"}));
    // The first machine is still open, so all four ways must meet its lock, though they come from
    // the same process, and the message must name the real path whichever way was taken.
    for (const fs::path& way : {real / "machine.json", real, folder() / "again", other}) {
        SCOPED_TRACE(way.string());
        const auto second = open_sim_machine(way);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), (real / "machine.json").string() + ": the machine is in use by another program");
    }
}

TEST_F(MachineFiles, APartFileIsMadeWhereItsLinkLeads) {
    fs::create_directory(folder() / "store");
    // The target does not exist yet. The open must create it there and leave the link a link, not
    // put a regular file in its place.
    fs::create_symlink("store/part.bin", nvram());
    ASSERT_TRUE(open(board_machine("24C04")));
    EXPECT_TRUE(fs::is_symlink(nvram()));
    EXPECT_TRUE(contents(folder() / "store" / "part.bin") == std::string(512, '\xFF'));
}

}  // namespace
}  // namespace machine::sim::testing
