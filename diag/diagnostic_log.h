#pragma once
// The diagnostics' error log: an empty line (CR LF) for each mailbox byte
// error, written from the start of the file. An existing file is not
// truncated, so bytes past those written keep their old values.
#include <string>

#include "posix/file_descriptor.h"
#include "posix/result.h"

namespace diag {

inline constexpr const char* diagnostic_log_name = "diagnos.err";

class DiagnosticLog {
public:
    // Opens `name` for reading and writing at its first byte, creating it
    // when it does not exist; the message says why it can be neither.
    posix::Result<> open(const std::string& name);
    // Writes CR LF at the current position. A log that is not open takes
    // nothing and says so.
    posix::Result<> write_empty_line();
    void close() { fd_ = posix::FileDescriptor(); }

private:
    posix::FileDescriptor fd_;
};

}  // namespace diag
