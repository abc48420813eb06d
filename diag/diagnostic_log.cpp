#include "diag/diagnostic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace diag {

DiagnosticLog& DiagnosticLog::operator=(DiagnosticLog&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool DiagnosticLog::open(const std::string& name) {
    close();
    // Never O_TRUNC: a log longer than this run's lines keeps its tail.
    fd_ = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

bool DiagnosticLog::write_empty_line() {
    if (fd_ < 0) return false;
    static constexpr char line_end[] = {'\r', '\n'};
    std::size_t done = 0;
    while (done < sizeof line_end) {
        const ssize_t n = ::write(fd_, line_end + done, sizeof line_end - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void DiagnosticLog::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace diag
