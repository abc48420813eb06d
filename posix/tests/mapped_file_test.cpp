/*
 * Maps files over marked anonymous memory and checks both what the memory holds and what changed()
 * reports once the file is cut short, grown or written to. The fixture makes each mapped file with
 * a known byte pattern and supplies the fstat result that map_over takes beside the descriptor.
 * The remaining tests cover the SIGBUS handler, which must be back to its former state after the
 * last mapping, and the descriptors that map_over refuses.
 */
#include "posix/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "posix/file_descriptor.h"
#include "posix/whole_io.h"
#include "testing/temp_folder.h"

namespace {

// Mappings work in whole pages, so the sizes in the tests are built from the system's page size
// instead of a fixed number.
const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Private anonymous memory for a file to be mapped over, as a content
// block is, filled with a mark so that what the mapping left shows.
class Memory {
public:
    explicit Memory(std::size_t pages) : size_(pages * page) {
        bytes_ = static_cast<std::uint8_t*>(
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // A constructor cannot use ASSERT_*, which returns from the function, so a failed setup
        // ends the program.
        if (bytes_ == MAP_FAILED) std::abort();
        std::memset(bytes_, 0xEE, size_);
    }
    ~Memory() { ::munmap(bytes_, size_); }
    std::uint8_t* data() const { return bytes_; }

private:
    std::uint8_t* bytes_;
    std::size_t size_;
};

class MappedFileTest : public ::testing::Test {
protected:
    // A file of `size` bytes, byte i holding i * 7 + 1, open for reading.
    posix::FileDescriptor file_of(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        // The cast wraps at 256: byte 5 holds 36, byte 36 holds 253 and byte 37 holds 4.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        {
            // The writing descriptor is confined to this block, so the file is complete before it
            // is opened for reading.
            auto out = posix::open_file(path_, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (!out || !posix::write_all(out->get(), bytes.data(), bytes.size())) std::abort();
        }
        auto in = posix::open_file(path_, O_RDONLY);
        if (!in) std::abort();
        return std::move(*in);
    }
    struct stat status(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) std::abort();
        return st;
    }

    // Must stay declared before path_, whose initializer uses it: members are initialized in the
    // order of their declaration.
    test_support::TempFolder folder_;
    std::filesystem::path path_ = folder_.path() / "image.bin";
};

TEST_F(MappedFileTest, TheFileIsTheMemoryUntilItChanges) {
    // With pages of 4096 bytes the file has 8292: two full pages and 100 bytes of a third. Zeros
    // fill that page up to 12288, and the fourth page of the memory lies outside the mapping.
    const std::size_t size = 2 * page + 100;
    // Declared before the mapping, so it is destroyed after it; the mapping must not outlive the
    // memory it lies over.
    const Memory memory(4);
    const auto fd = file_of(size);
    auto mapped = posix::MappedFile::map_over(memory.data(), fd.get(), status(fd.get()));
    ASSERT_TRUE(mapped) << mapped.error();
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(memory.data()[i], static_cast<std::uint8_t>(i * 7 + 1)) << i;
    for (std::size_t i = size; i < 3 * page; ++i) ASSERT_EQ(memory.data()[i], 0) << "past the end of the file " << i;
    EXPECT_EQ(memory.data()[3 * page], 0xEE) << "the memory past the file's last page is left as it was";
    EXPECT_FALSE(mapped->changed());

    memory.data()[5] = 0xAB;
    // The file is read afresh through its name, so this sees what is stored and not the changed
    // memory.
    auto again = posix::read_regular_file(path_, size + 1);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(static_cast<std::uint8_t>((*again)[5]), 5 * 7 + 1) << "a write to the memory stays in the memory";
    EXPECT_FALSE(mapped->changed());
}

TEST_F(MappedFileTest, AFileCutShortGivesZerosAndSaysSo) {
    const Memory memory(4);
    const auto fd = file_of(3 * page);
    auto mapped = posix::MappedFile::map_over(memory.data(), fd.get(), status(fd.get()));
    ASSERT_TRUE(mapped) << mapped.error();
    // Cuts the file from three pages to one while it is mapped, which leaves the last two pages
    // with nothing behind them.
    ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(page)), 0);
    // Pages past the new end would end the program; they read as zeros.
    unsigned sum = 0;
    // The bytes are unsigned, so the sum is 0 only if every one of them is. Reading them is also
    // what raises the SIGBUS that the mapping has to handle.
    for (std::size_t i = page; i < 3 * page; ++i) sum += memory.data()[i];
    EXPECT_EQ(sum, 0u);
    EXPECT_EQ(memory.data()[1], 1 * 7 + 1) << "the page still in the file is kept";
    EXPECT_EQ(mapped->changed().value_or(""), "was cut short while it was read");
}

TEST_F(MappedFileTest, AFileWrittenToOrGrownSaysSo) {
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grown" : "written to");
        const Memory memory(4);
        const auto fd = file_of(page + 10);
        auto mapped = posix::MappedFile::map_over(memory.data(), fd.get(), status(fd.get()));
        ASSERT_TRUE(mapped) << mapped.error();
        auto writer = posix::open_file(path_, O_WRONLY);
        ASSERT_TRUE(writer) << writer.error();
        // Written at offset page + 10, the two bytes extend the file to page + 12; at offset 3
        // they leave its size alone, so only the times can tell.
        ASSERT_EQ(::pwrite(writer->get(), "xy", 2, grow ? static_cast<off_t>(page + 10) : 3), 2);
        // A write within the clock's tick may leave the times as they were:
        // a time of its own makes the change plain.
        const struct timespec times[2] = {{1, 0}, {1, 0}};
        ASSERT_EQ(::futimens(writer->get(), times), 0);
        EXPECT_EQ(mapped->changed().value_or(""),
                  grow ? "changed its size while it was read" : "was written to while it was read");
    }
}

TEST_F(MappedFileTest, OtherBusErrorsStillEndTheProgramAndTheHandlerGoesWithTheLastMapping) {
    // Taken before the first mapping of this test, as the state that must be back after the last
    // one is gone.
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
    {
        const Memory memory(2);
        const auto fd = file_of(page);
        auto mapped = posix::MappedFile::map_over(memory.data(), fd.get(), status(fd.get()));
        ASSERT_TRUE(mapped) << mapped.error();
        // The watch on the file must follow the move: `moved` answers for the mapping from here
        // on, and it is destroyed first at the end of the block.
        const auto moved = std::move(*mapped);
        EXPECT_FALSE(moved.changed());
        // A mapping of the file that nobody watches: cut short, it faults.
        EXPECT_DEATH(
            {
                auto* other = static_cast<volatile std::uint8_t*>(
                    ::mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE, fd.get(), 0));
                if (::ftruncate(posix::open_file(path_, O_WRONLY)->get(), 0) != 0) std::abort();
                const unsigned touched = other[page / 2];
                std::fprintf(stderr, "read %u\n", touched);
                std::exit(0);
            },
            "");
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &after), 0);
    // SA_SIGINFO tells which of the two handler forms is installed, so the flag is compared along
    // with the pointer.
    EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before.sa_sigaction));
    EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

TEST_F(MappedFileTest, WhatCannotBeMappedIsRefused) {
    const Memory memory(2);
    // An empty file has no bytes to map, and mmap refuses a length of zero.
    const auto empty = file_of(0);
    EXPECT_FALSE(posix::MappedFile::map_over(memory.data(), empty.get(), status(empty.get())));
    auto writer = posix::open_file(folder_.path() / "w.bin", O_WRONLY | O_CREAT, 0644);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(posix::write_all(writer->get(), "abc"));
    // A descriptor open for writing only cannot be mapped for reading.
    EXPECT_FALSE(posix::MappedFile::map_over(memory.data(), writer->get(), status(writer->get())));
    // The constructor filled this memory with 0xEE, so a zero here shows that the refused attempts
    // did not leave the old content in place.
    EXPECT_EQ(memory.data()[0], 0) << "the memory is zeros again, as a fresh block is";
}

}  // namespace
