#pragma once
// The system calls that change files, called through one table so that a
// test can make a step fail (a full disk, a rename across file systems) or
// stop dead at it, as a program killed there would, without a real fault.
// Programs never touch it.
#include <sys/types.h>

#include <cstddef>

namespace posix {

struct Seam {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*link)(const char* from, const char* to);
    int (*fsync)(int fd);
    // A new file without a name in `folder` (O_TMPFILE), or -1.
    int (*open_unnamed)(const char* folder);
};

// The live table; the real calls unless a test has swapped one.
Seam& seam();

// Swaps the table for its lifetime and puts the old one back.
class ScopedSeam {
public:
    explicit ScopedSeam(const Seam& replacement) : saved_(seam()) { seam() = replacement; }
    ~ScopedSeam() { seam() = saved_; }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Seam saved_;
};

}  // namespace posix
