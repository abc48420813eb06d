#include "tools/t720x/run_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "build_settings.h"
#include "posix/whole_io.h"
#include "tools/t720x/board_selection.h"
#include "tools/t720x/sha256.h"

namespace t720x {

namespace {

// The machine as the run took it, T720X_MACHINE included, so that a record
// says which line it was made on.
std::string machine_text(const std::string& choice) {
    if (!choice.empty()) return choice;
    const char* env = std::getenv("T720X_MACHINE");
    return env != nullptr && *env != '\0' ? env : "default";
}

Json ids_json(unsigned vendor_id, unsigned device_id) {
    return {{"vendor_id", hex_id(vendor_id, 4)}, {"device_id", hex_id(device_id, 4)}};
}

Json or_null(const std::string& text) { return text.empty() ? Json() : Json(text); }

// A station's log is read long after, from anywhere: the file by its whole
// path, not by the folder the command happened to run in.
std::string whole_path(const std::string& file) {
    if (file.empty()) return file;
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(file, error);
    return error ? file : whole.lexically_normal().string();
}

}  // namespace

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : sha256(bytes)) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

posix::Result<std::string> file_sha256(const std::filesystem::path& path) {
    // As large as an image file can be: the content block and a hex file's
    // text for it.
    constexpr std::size_t most = 64u << 20;
    const auto bytes = posix::read_regular_file(path, most);
    if (!bytes) return posix::failure(bytes.error());
    return sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

Json record_json(const BoardRecord& r, const std::string& machine_choice) {
    return Json{{"time", utc_now()},
                {"host", host_name()},
                {"machine", machine_text(machine_choice)},
                {"operation", r.operation},
                {"device", place_text(r.device)},
                {"bus", r.device.bus},
                {"slot", r.device.device_function >> 3},
                {"part", or_null(r.part)},
                {"file", or_null(whole_path(r.file))},
                {"sha256", or_null(r.sha256)},
                {"ids_before", ids_json(r.device.vendor_id, r.device.device_id)},
                {"ids_after", r.ids_after ? ids_json(r.ids_after->first, r.ids_after->second) : Json()},
                {"bytes", r.bytes},
                {"total", r.total},
                {"result", r.result},
                {"reason", or_null(r.reason)},
                {"version", settings::version}};
}

posix::Result<RunLog> RunLog::open(const std::filesystem::path& path) {
    auto fd = posix::open_file(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (!fd) return posix::failure(fd.error());
    return RunLog(path, std::move(*fd));
}

posix::Result<> RunLog::append(const Json& record) {
    // One write of the whole line: with O_APPEND two stations sharing a log
    // never interleave inside a record.
    const std::string line = record.dump() + "\n";
    if (auto written = posix::write_all(fd_.get(), line); !written) {
        return posix::failure(path_.string() + ": " + written.error());
    }
    if (fsync(fd_.get()) != 0) return posix::failure(posix::system_message(path_, errno));
    return posix::success();
}

}  // namespace t720x
