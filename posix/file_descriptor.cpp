/*
 * Keeps each descriptor under one owner, with any negative number meaning nothing is held. Moving
 * and closing both go through release(), which empties the holder first, so a number is not closed
 * twice. open_file returns its descriptor already owned, and the other functions word errors and
 * file modes for messages.
 */
#include "posix/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace posix {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check a self-move would close the descriptor and then keep its dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

Result<> FileDescriptor::close() {
    // Emptied before the system call, so the destructor cannot close a number that may since
    // belong to another file.
    const int fd = release();
    if (fd < 0) return success();
    // The descriptor is gone whatever close says; EINTR is not retried.
    if (::close(fd) != 0 && errno != EINTR) return failure(std::strerror(errno));
    return success();
}

std::string system_message(const std::filesystem::path& path, int error_number) {
    return path.string() + ": " + std::strerror(error_number);
}

std::string file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "something other than a regular file";
}

std::string not_a_regular_file_message(const std::filesystem::path& path, mode_t mode) {
    if (S_ISDIR(mode)) return path.string() + ": is a directory";
    return path.string() + ": not a regular file";
}

std::string not_a_regular_file_message(const std::filesystem::path& path, mode_t mode, std::string_view what) {
    return path.string() + ": is " + file_kind(mode) + ", not " + std::string(what);
}

Result<FileDescriptor> open_file(const std::filesystem::path& path, int flags, mode_t mode) {
    for (;;) {
        // The umask still cuts mode for a new file: 0666 under 022 gives 0644.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0) return FileDescriptor(fd);
        if (errno != EINTR) return failure(system_message(path, errno));
    }
}

}  // namespace posix
