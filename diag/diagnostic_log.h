#pragma once
// The diagnostics' error log: an empty line (CR LF) for each mailbox byte
// error, written from the start of the file. An existing file is not
// truncated, so bytes past those written keep their old values.
#include <string>

namespace diag {

inline constexpr const char* diagnostic_log_name = "diagnos.err";

class DiagnosticLog {
public:
    DiagnosticLog() = default;
    ~DiagnosticLog() { close(); }
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;
    DiagnosticLog(DiagnosticLog&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DiagnosticLog& operator=(DiagnosticLog&& other) noexcept;

    // Opens `name` for reading and writing at its first byte, creating it
    // when it does not exist. False when it can be neither.
    bool open(const std::string& name);
    bool is_open() const { return fd_ >= 0; }
    // Writes CR LF at the current position; false when nothing could be
    // written (also when the log is not open).
    bool write_empty_line();
    void close();

private:
    int fd_ = -1;
};

}  // namespace diag
