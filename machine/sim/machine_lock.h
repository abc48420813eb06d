#pragma once
// The lock a program holds on a machine while it has it open: an exclusive
// lock on a file beside the description, so that two programs never share
// one board's nvRAM file.
#include <filesystem>

#include "posix/file_descriptor.h"
#include "posix/result.h"

namespace machine::sim {

class MachineLock {
public:
    // Fails with a message naming the description when another program
    // holds the machine, or the lock file when it cannot be made.
    static posix::Result<MachineLock> take(const std::filesystem::path& description);
    ~MachineLock();
    MachineLock(MachineLock&&) = default;
    MachineLock& operator=(MachineLock&&) = default;

private:
    explicit MachineLock(posix::FileDescriptor fd) : fd_(std::move(fd)) {}
    posix::FileDescriptor fd_;
};

std::filesystem::path lock_path(const std::filesystem::path& description);

}  // namespace machine::sim
