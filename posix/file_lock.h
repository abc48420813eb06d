#pragma once
// One writer per file. Every program that replaces an image file takes this
// lock first and keeps it until the new file is in place, so that a
// read-modify-write (a merge, a set) never works from a file another
// program is about to replace, and two saves never cross.
//
// The lock is an flock(2) on a lock file beside the file, ".NAME.lock", not
// on the file itself: the rename that puts the new file into place gives
// the name a new inode, and a lock on the old one would no longer keep
// anybody out. The holder removes the lock file when it lets go, so a
// folder shows one only while a writer is at work (or after one was killed,
// when the next writer takes it over and removes it). A waiter that finds
// its lock file gone or replaced once it holds the lock tries again.
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "posix/file_descriptor.h"

namespace posix {

// How long a second writer waits for the first before it gives up.
inline constexpr std::chrono::milliseconds writer_wait{2000};

class FileLock {
public:
    FileLock() = default;
    // Made by lock_for_writing once the lock is held through `fd`.
    FileLock(FileDescriptor fd, std::filesystem::path lock_path, std::filesystem::path target)
        : fd_(std::move(fd)), lock_path_(std::move(lock_path)), target_(std::move(target)) {}
    FileLock(FileLock&& other) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // The file the lock is for, symbolic links followed: the name a replace
    // under this lock changes.
    const std::filesystem::path& target() const { return target_; }
    bool held() const { return fd_.valid(); }

private:
    void release();

    FileDescriptor fd_;
    std::filesystem::path lock_path_;
    std::filesystem::path target_;
};

struct LockAttempt {
    enum class Status { held, in_use, failed };
    Status status = Status::failed;
    FileLock lock;        // held
    std::string message;  // in_use: in_use_message; failed: the reason
};

// The lock for writing `name` (which need not exist yet), waiting up to
// `wait` for another holder to let go.
LockAttempt lock_for_writing(const std::filesystem::path& name, std::chrono::milliseconds wait = writer_wait);

// "NAME: in use by another program".
std::string in_use_message(const std::filesystem::path& name);

// The lock file of a file: ".NAME.lock" beside it.
std::filesystem::path lock_file_name(const std::filesystem::path& target);

}  // namespace posix
