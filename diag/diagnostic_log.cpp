#include "diag/diagnostic_log.h"

#include <fcntl.h>

#include <utility>

#include "posix/whole_io.h"

namespace diag {

posix::Result<> DiagnosticLog::open(const std::string& name) {
    close();
    // Never O_TRUNC: a log longer than this run's lines keeps its tail.
    posix::Result<posix::FileDescriptor> opened = posix::open_file(name, O_RDWR | O_CREAT);
    if (!opened) return posix::failure(opened.error());
    fd_ = std::move(opened).value();
    return posix::success();
}

posix::Result<> DiagnosticLog::write_empty_line() {
    if (!fd_.valid()) return posix::failure("the log is not open");
    return posix::write_all(fd_.get(), "\r\n");
}

}  // namespace diag
