/*
 * Turns a command's choices into an open machine, chosen boards, a checked image file and a
 * recorder, each step returning its result or the message that stopped it. open_file_run chains
 * them: the recorder comes first because its wanted() decides whether the file is hashed, and the
 * file comes before the machine because its image takes part in choosing the boards. Results are
 * moved upward, so the caller ends up owning the machine. Recorder keeps only a pointer to the
 * Streams, which must outlive it.
 */
#include "tools/t720x/device_run.h"

#include "builder/core/device/nvram_parts.h"
#include "tools/t720x/board_selection.h"

namespace t720x {

using namespace builder::core;

namespace {

// The scan's message ends in the line break the screen shows it with.
std::string scan_failure(const std::string& message) {
    // For text that is empty or all line breaks the search gives npos, and npos + 1 wraps to 0, so
    // the result is empty; "a\n\n" gives "a".
    return message.substr(0, message.find_last_not_of('\n') + 1);
}

}  // namespace

posix::Result<OpenedDevices> open_devices(const DeviceChoice& choice, const ConfigImage* image, std::ostream& notes) {
    auto m = choice.machine.empty() ? machine::open_machine() : machine::open_machine_from(choice.machine);
    if (!m) return posix::failure(m.error());
    auto found = scan_pci_devices(**m, DeviceLimit::none,
                                  choice.unconfirmed_too ? SearchConfirmation::not_required : SearchConfirmation::required);
    if (!found) return posix::failure(scan_failure(found.error()));
    auto chosen = choose_devices(*found, choice, image, notes);
    if (!chosen) return posix::failure(chosen.error());
    return OpenedDevices{std::move(*m), std::move(*chosen)};
}

// The text must name a known part, since the lookup is dereferenced unchecked; the result indexes
// NvramDeviceTable.
std::size_t chosen_part(const std::string& text) { return *find_nvram_device(text); }

std::string part_name(std::size_t part) { return NvramDeviceTable[part].short_name; }

posix::Result<PartFile> read_part_file(const std::filesystem::path& file, std::size_t part, bool hashed) {
    auto read = read_image_file_with_image(file);
    if (!read) return posix::failure(read.error());
    const NvramDevice& nvram = NvramDeviceTable[part];
    // A file shorter than the part, or exactly its size, is accepted.
    if (read->length > nvram.size) {
        return posix::failure(file.string() + ": " + std::to_string(read->length) + " bytes do not fit a " +
                              part_name(part) + " of " + std::to_string(nvram.size));
    }
    PartFile result{std::move(*read), {}};
    // Without hashing, sha256 stays empty.
    if (hashed) {
        auto sha = file_sha256(file);
        if (!sha) return posix::failure(sha.error());
        result.sha256 = std::move(*sha);
    }
    return result;
}

std::optional<BoardIds> ids_in(std::span<const std::uint8_t> nvram) {
    const std::size_t at = config_image_nvram_offset;
    if (nvram.size() < at + 4) return std::nullopt;
    // Low byte first: bytes 34h 12h give 1234h.
    return BoardIds(nvram[at] | nvram[at + 1] << 8, nvram[at + 2] | nvram[at + 3] << 8);
}

posix::Result<Recorder> Recorder::open(const Streams& s, const RecordChoice& choice, const std::string& machine) {
    std::optional<RunLog> log;
    if (choice.log) {
        auto opened = RunLog::open(*choice.log);
        if (!opened) return posix::failure("--log: " + opened.error());
        log.emplace(std::move(*opened));
    }
    return Recorder(s, choice.json, std::move(log), machine);
}

bool Recorder::record(const BoardRecord& record, const Json& shown) {
    if (!wanted()) return true;
    const Json j = record_json(record, machine_);
    if (json_) {
        // A copy takes the extra fields, so the log's record stays without them.
        Json on_stdout = j;
        on_stdout.update(shown);
        s_->out << on_stdout.dump() << "\n";
    }
    if (!log_) return true;
    const auto appended = log_->append(j);
    // By now the stdout record is already out; only the return value carries the failure.
    if (!appended) failed(*s_, "--log: " + appended.error());
    return appended.ok();
}

posix::Result<FileRun> open_file_run(const Streams& s, const DeviceChoice& choice, const std::filesystem::path& file,
                                     std::size_t part, const RecordChoice& records) {
    auto recorder = Recorder::open(s, records, choice.machine);
    if (!recorder) return posix::failure(recorder.error());
    auto read = read_part_file(file, part, recorder->wanted());
    if (!read) return posix::failure(read.error());
    const ConfigImage image = read->image.image();
    auto opened = open_devices(choice, &image, s.err);
    if (!opened) return posix::failure(opened.error());
    return FileRun{std::move(*recorder), std::move(*read), std::move(*opened)};
}

}  // namespace t720x
