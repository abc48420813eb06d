/*
 * Checks the whole-transfer helpers against short writes, interrupts, pipes and files of the wrong
 * kind. Writes are disturbed through a replaced seam entry, while the reading side works on real
 * files, a FIFO and a pipe. Expected messages are compared in full, so they rest on the wording of
 * the system's error texts.
 */
#include "posix/whole_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "posix/file_descriptor.h"
#include "posix/seam.h"
#include "testing/temp_folder.h"

namespace {

// A write that takes at most three bytes and is interrupted every other call.
ssize_t dribbling_write(int fd, const void* data, std::size_t size) {
    // Kept across calls: odd calls write and even ones fail with EINTR, so a caller that retries
    // always moves on.
    static int call = 0;
    if (++call % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, size < 3 ? size : 3);
}

TEST(WholeIo, WriteAllSurvivesShortCountsAndInterrupts) {
    test_support::TempFolder folder;
    const auto path = folder.path() / "out";
    auto fd = posix::open_file(path, O_WRONLY | O_CREAT, 0644);
    ASSERT_TRUE(fd) << fd.error();
    posix::Seam dribble = posix::seam();
    dribble.write = dribbling_write;
    {
        posix::ScopedSeam scoped(dribble);
        // Seventeen bytes at three a time take six successful writes with five interrupts between
        // them, eleven calls in all. The last one writes two bytes.
        ASSERT_TRUE(posix::write_all(fd->get(), "0123456789abcdefg"));
    }
    // Closed explicitly so that an error on closing fails the test before the file is read back.
    ASSERT_TRUE(fd->close());
    auto back = posix::read_regular_file(path, 100);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, "0123456789abcdefg");
}

TEST(WholeIo, WriteAllReportsTheSystemsReason) {
    posix::Seam full = posix::seam();
    full.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    posix::ScopedSeam scoped(full);
    // Descriptor 1 is standard output, but the replaced write never touches it.
    const auto r = posix::write_all(1, "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No space left on device");
}

TEST(WholeIo, ReadRegularFileRefusesWhatIsNotAFileWithoutBlocking) {
    test_support::TempFolder folder;
    const auto fifo = folder.path() / "pipe";
    // Nobody opens the other end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto from_fifo = posix::read_regular_file(fifo, 100);
    ASSERT_FALSE(from_fifo);
    EXPECT_EQ(from_fifo.error(), fifo.string() + ": not a regular file");

    const auto from_folder = posix::read_regular_file(folder.path(), 100);
    ASSERT_FALSE(from_folder);
    EXPECT_EQ(from_folder.error(), folder.path().string() + ": is a directory");

    const auto missing = posix::read_regular_file(folder.path() / "none", 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (folder.path() / "none").string() + ": No such file or directory");
}

TEST(WholeIo, ReadRegularFileKeepsItsBound) {
    test_support::TempFolder folder;
    const auto path = folder.path() / "f";
    std::ofstream(path) << "12345";
    // The bound is inclusive: five bytes pass a limit of 5 and fail a limit of 4.
    EXPECT_EQ(posix::read_regular_file(path, 5).value(), "12345");
    const auto big = posix::read_regular_file(path, 4);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), path.string() + ": file is larger than 4 bytes");
}

TEST(WholeIo, ReadAllStopsOnlyAtEndOfFile) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    posix::FileDescriptor reader(pipe_ends[0]);
    {
        // The write end has to be closed before the read. The buffer has room for eight bytes and
        // only four are sent, so with a writer still open read_all would wait for more instead of
        // seeing end of file.
        posix::FileDescriptor writer(pipe_ends[1]);
        ASSERT_TRUE(posix::write_all(writer.get(), "ab"));
        ASSERT_TRUE(posix::write_all(writer.get(), "cd"));
    }
    char buffer[8] = {};
    const auto got = posix::read_all(reader.get(), buffer, sizeof buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

}  // namespace
