#include "machine/sim/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace machine::sim {

std::filesystem::path lock_path(const std::filesystem::path& description) {
    std::filesystem::path p = description;
    p += ".lock";
    return p;
}

posix::Result<MachineLock> MachineLock::take(const std::filesystem::path& description) {
    const std::filesystem::path path = lock_path(description);
    // open(2) itself: the message needs the system's reason on its own.
    posix::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        return posix::failure(path.string() + ": cannot make the machine's lock file: " + std::strerror(errno));
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return posix::failure(description.string() + ": the machine is in use by another program");
        }
        return posix::failure(path.string() + ": cannot lock the machine: " + std::strerror(errno));
    }
    return MachineLock(std::move(fd));
}

MachineLock::~MachineLock() {
    // The lock belongs to the open file, which a forked child shares;
    // unlocking lets the machine go for all of them.
    if (fd_.valid()) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace machine::sim
