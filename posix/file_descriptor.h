#pragma once
// The one owner of an open file descriptor: it closes what it holds when it
// goes, and moves but never copies.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "posix/result.h"

namespace posix {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release();
    // Closes now and says whether the system took the last writes: a close
    // that fails can mean the data never reached the disk.
    Result<> close();

private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC added, retried on EINTR. The message names the path.
Result<FileDescriptor> open_file(const std::filesystem::path& path, int flags, mode_t mode = 0666);

// "PATH: what the system said about errno".
std::string system_message(const std::filesystem::path& path, int error_number);

// What a file that should be a regular one is instead, for messages such
// as "PATH: is a FIFO, not an nvRAM file": "a directory", "a FIFO", "a
// character device", "a block device", "a socket", "a symbolic link", or
// "something other than a regular file".
std::string file_kind(mode_t mode);

// "PATH: is a directory" or "PATH: not a regular file", for a file of this
// mode where only a regular file will do.
std::string not_a_regular_file_message(const std::filesystem::path& path, mode_t mode);
// The same where the file is to be one of a kind the reader names:
// "PATH: is a FIFO, not an nvRAM file" for `what` "an nvRAM file".
std::string not_a_regular_file_message(const std::filesystem::path& path, mode_t mode, std::string_view what);

}  // namespace posix
