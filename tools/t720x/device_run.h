#pragma once
// What every device command shares: the machine opened and its boards
// chosen, the image file checked against the part, and the records of each
// board sent where --json and --log say.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "builder/core/image/config_image.h"
#include "machine/machine.h"
#include "posix/result.h"
#include "tools/t720x/commands.h"
#include "tools/t720x/image_files.h"
#include "tools/t720x/run_record.h"

namespace t720x {

struct OpenedDevices {
    std::unique_ptr<machine::Machine> machine;
    std::vector<builder::core::PciDevice> devices;
};

// The machine of the choice, scanned, and the boards it names (see
// choose_devices); --verbose notes go to `notes`.
posix::Result<OpenedDevices> open_devices(const DeviceChoice& choice, const builder::core::ConfigImage* image,
                                          std::ostream& notes);

// The part a --part text names (the command line has checked it).
std::size_t chosen_part(const std::string& text);
std::string part_name(std::size_t part);

// An image file that holds a configuration image and fits the part, with
// its SHA-256 when records are wanted.
struct PartFile {
    ImageFile image;
    std::string sha256;
};
posix::Result<PartFile> read_part_file(const std::filesystem::path& file, std::size_t part, bool hashed);

// The IDs in nvRAM bytes 40h-43h, when the bytes reach that far.
std::optional<BoardIds> ids_in(std::span<const std::uint8_t> nvram);

// Sends each board's record to stdout (--json) and to the log (--log). The
// log is opened before any board is touched, so that a log that cannot be
// written refuses the run rather than losing its records.
class Recorder {
public:
    static posix::Result<Recorder> open(const Streams& s, const RecordChoice& choice, const std::string& machine);

    bool wanted() const { return json_ || log_.has_value(); }
    bool json() const { return json_; }
    // False once a record could not be logged; the message is then on
    // stderr, and the command fails.
    // `shown` joins the record on stdout only (what a read found).
    bool record(const BoardRecord& record, const Json& shown = Json::object());

private:
    Recorder(const Streams& s, bool json, std::optional<RunLog> log, std::string machine)
        : s_(&s), json_(json), log_(std::move(log)), machine_(std::move(machine)) {}
    const Streams* s_;
    bool json_;
    std::optional<RunLog> log_;
    std::string machine_;
};

// A run of an image file against boards (write, verify): the recorder
// opened, the file read and fitted to the part, the boards chosen by the
// file's IDs; the first refusal, before any board is touched.
struct FileRun {
    Recorder recorder;
    PartFile file;
    OpenedDevices opened;
};
posix::Result<FileRun> open_file_run(const Streams& s, const DeviceChoice& choice, const std::filesystem::path& file,
                                     std::size_t part, const RecordChoice& records);

}  // namespace t720x
