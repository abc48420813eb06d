#include "posix/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "posix/replace_file.h"

namespace posix {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds poll_interval{20};

// Whether the name still leads to the inode locked through `fd`: the
// holder before us may have removed it, and a third writer made a new one.
bool still_named(int fd, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

fs::path lock_file_name(const fs::path& target) {
    const std::string name = "." + target.filename().string() + ".lock";
    return target.parent_path().empty() ? fs::path(name) : target.parent_path() / name;
}

std::string in_use_message(const fs::path& name) { return name.string() + ": in use by another program"; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::move(other.fd_);
        lock_path_ = std::move(other.lock_path_);
        target_ = std::move(other.target_);
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    if (!fd_.valid()) return;
    // Removed while still held, so nobody can take the lock of a name that
    // is about to go; a waiter sees the name gone and starts again.
    ::unlink(lock_path_.c_str());
    (void)fd_.close();
}

LockAttempt lock_for_writing(const fs::path& name, std::chrono::milliseconds wait) {
    LockAttempt attempt;
    auto target = resolve_replace_target(name);
    if (!target) {
        attempt.message = target.error();
        return attempt;
    }
    const fs::path lock_path = lock_file_name(*target);
    const auto give_up_at = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int raw = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (raw < 0) {
            if (errno == EINTR) continue;
            attempt.message = system_message(lock_path, errno);
            return attempt;
        }
        FileDescriptor fd(raw);
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            if (still_named(fd.get(), lock_path)) {
                attempt.status = LockAttempt::Status::held;
                attempt.lock = FileLock(std::move(fd), lock_path, *target);
                return attempt;
            }
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            attempt.message = system_message(lock_path, errno);
            return attempt;
        }
        if (std::chrono::steady_clock::now() >= give_up_at) {
            attempt.status = LockAttempt::Status::in_use;
            attempt.message = in_use_message(name);
            return attempt;
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

}  // namespace posix
