#include "machine/sim/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace machine::sim {

std::filesystem::path lock_path(const std::filesystem::path& description) {
    std::filesystem::path p = description;
    p += ".lock";
    return p;
}

std::unique_ptr<MachineLock> MachineLock::take(const std::filesystem::path& description, std::string& error) {
    const std::filesystem::path path = lock_path(description);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = path.string() + ": cannot make the machine's lock file: " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) {
            error = description.string() + ": the machine is in use by another program";
        } else {
            error = path.string() + ": cannot lock the machine: " + std::strerror(e);
        }
        return nullptr;
    }
    return std::unique_ptr<MachineLock>(new MachineLock(fd));
}

MachineLock::~MachineLock() {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace machine::sim
