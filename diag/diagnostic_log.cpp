#include "diag/diagnostic_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <utility>

#include "posix/whole_io.h"

namespace diag {

posix::Result<> DiagnosticLog::open(const std::string& name) {
    close();
    // Never O_TRUNC: a log longer than this run's lines keeps its tail.
    // O_NONBLOCK and O_NOCTTY, so that a FIFO or a terminal of that name is
    // not waited on nor taken over before it is refused below.
    posix::Result<posix::FileDescriptor> opened = posix::open_file(name, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY);
    if (!opened) return posix::failure(opened.error());
    // Only a file keeps what is written to it: lines sent into a FIFO or a
    // device would be lost without a word, so such a log counts as one that
    // cannot be opened.
    struct stat st {};
    if (::fstat(opened->get(), &st) != 0) return posix::failure(posix::system_message(name, errno));
    if (!S_ISREG(st.st_mode)) return posix::failure(posix::not_a_regular_file_message(name, st.st_mode));
    const int flags = ::fcntl(opened->get(), F_GETFL);
    if (flags >= 0) ::fcntl(opened->get(), F_SETFL, flags & ~O_NONBLOCK);
    fd_ = std::move(opened).value();
    return posix::success();
}

posix::Result<> DiagnosticLog::write_empty_line() {
    if (!fd_.valid()) return posix::failure("the log is not open");
    return posix::write_all(fd_.get(), "\r\n");
}

}  // namespace diag
