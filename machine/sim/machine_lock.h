#pragma once
// The lock a program holds on a machine while it has it open: an exclusive
// lock on a file beside the description, so that two programs never share
// one board's nvRAM file.
#include <filesystem>
#include <memory>
#include <string>

namespace machine::sim {

class MachineLock {
public:
    // nullptr and a message naming the description when another program
    // holds the machine or the lock file cannot be made.
    static std::unique_ptr<MachineLock> take(const std::filesystem::path& description, std::string& error);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

private:
    explicit MachineLock(int fd) : fd_(fd) {}
    int fd_;
};

std::filesystem::path lock_path(const std::filesystem::path& description);

}  // namespace machine::sim
