#pragma once
// The record of what a device command did to each board: one JSON object
// per board per operation, printed with --json and appended with --log, so
// that a station's history can be read by any tool and survives a crash.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "builder/core/device/device_scan.h"
#include "posix/file_descriptor.h"
#include "posix/result.h"
#include "tools/t720x/image_fields.h"

namespace t720x {

// Now in UTC, "YYYY-MM-DDTHH:MM:SSZ", and this host's name, as records give
// them.
std::string utc_now();
std::string host_name();

// The SHA-256 of the bytes, in lower-case hexadecimal.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// The SHA-256 of a file as it lies on disk; the message names the file.
posix::Result<std::string> file_sha256(const std::filesystem::path& path);

using BoardIds = std::pair<unsigned, unsigned>;  // vendor ID, device ID

// One board's part in one operation.
struct BoardRecord {
    std::string operation;  // "write", "read" or "verify"
    builder::core::PciDevice device;
    std::string part;      // the part's name, or empty for a configuration read
    std::string file;      // the image file written, compared or saved, if any
    std::string sha256;    // of that file
    std::optional<BoardIds> ids_after;  // what the nvRAM's configuration holds after
    std::uint32_t bytes = 0;            // written, read or compared
    std::uint32_t total = 0;            // the operation's bytes in all
    std::string result;                 // "verified", "read", "same", "differs", "failed", "interrupted"
    std::string reason;                 // why, when it failed or was stopped
};

// The record as JSON: the time in UTC, this host, the machine choice and the
// tool's version with the board's own facts; IDs as hex strings.
Json record_json(const BoardRecord& record, const std::string& machine_choice);

// A log opened for appending, created when missing. Each record is one
// line, written in one piece and synced before the next board is told.
class RunLog {
public:
    static posix::Result<RunLog> open(const std::filesystem::path& path);
    posix::Result<> append(const Json& record);

private:
    RunLog(std::filesystem::path path, posix::FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    std::filesystem::path path_;
    posix::FileDescriptor fd_;
};

}  // namespace t720x
