#pragma once
// The subcommands of t720x, each a function of its parsed arguments. Every
// one returns the exit status (0 done, 1 failed, 128 + N when signal N
// stopped a device write) and, on failure, has
// written one line naming what was wrong to `err`. A command that is
// refused writes nothing: every check comes before the first write.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "builder/core/image/config_image.h"
#include "machine/machine.h"
#include "posix/result.h"

namespace t720x {

inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

struct Streams {
    std::ostream& out;
    std::ostream& err;
    // Whether `err` is a terminal, where progress is drawn as a bar.
    bool err_is_terminal = false;
    // Where the bar is drawn: `err` itself, without the escaping that
    // messages pass through (the bar is the tool's own carriage returns).
    std::ostream& progress;
};

int image_show(const Streams& s, const std::filesystem::path& file, bool json);
int image_set(const Streams& s, const std::filesystem::path& file, const std::vector<std::string>& settings);
// `rom`: the size of an expansion ROM image to make around the default
// image, in bytes (rom_size_refusal has passed it); nothing: the 128 bytes.
int image_new(const Streams& s, const std::filesystem::path& file, const std::string& format,
              std::optional<std::uint32_t> rom);
int image_convert(const Streams& s, const std::filesystem::path& in, const std::filesystem::path& out,
                  const std::string& format);
// `image`: the file whose configuration image goes in; nothing: the
// default image, which the user asked for by name.
int image_merge(const Streams& s, const std::filesystem::path& file, const std::optional<std::filesystem::path>& image);

// The refusal of a --rom size text, or nothing when it is a size an
// expansion ROM header can declare; rom_size gives its bytes then.
std::optional<std::string> rom_size_refusal(const std::string& text);
std::uint32_t rom_size(const std::string& text);

struct DeviceChoice {
    std::string machine;               // as T720X_MACHINE takes it; empty: T720X_MACHINE itself
    std::vector<std::string> devices;  // BUS:DEV, in hexadecimal
    bool all_boards = false;
    std::optional<std::size_t> expect;  // how many boards --all-boards must find
    std::vector<std::string> matches;   // VID:DID of further candidates
    bool verbose = false;               // say every device not taken, and why
    bool force = false;                 // take a named device that is no candidate
    // Devices the PCI BIOS's search does not report are taken too (a test
    // station checks that search itself).
    bool unconfirmed_too = false;
};

// Where a device command's records go besides its result lines.
struct RecordChoice {
    bool json = false;                       // records on stdout in place of the lines
    std::optional<std::filesystem::path> log;  // appended to, one line per board
};

int device_list(const Streams& s, const std::string& machine, bool json);
// Without a part, the configuration's 128 bytes; with one, the whole part.
int device_read(const Streams& s, const DeviceChoice& choice, const std::optional<std::filesystem::path>& out_file,
                const std::string& format, const std::string& part, const RecordChoice& records);
int device_verify(const Streams& s, const DeviceChoice& choice, const std::filesystem::path& file,
                  const std::string& part, const RecordChoice& records);
int device_write(const Streams& s, const DeviceChoice& choice, const std::filesystem::path& file,
                 const std::string& part, const std::string& verify, const RecordChoice& records);

struct DeviceTestOptions {
    std::string image;  // identity and BARs against it; empty: none
    std::string nvram;  // the file the nvRAM must hold; empty: no nvRAM check
    std::string part;   // the part, with --nvram
    std::string junit;  // JUnit XML written here; empty: none
    bool json = false;  // JSON records on stdout instead of the result lines
    std::string log;    // the station's log the records are appended to; empty: none
    std::optional<int> expect;  // the number of boards there must be
};

int device_test(const Streams& s, DeviceChoice choice, const DeviceTestOptions& options);

}  // namespace t720x

namespace CLI {
class App;
class Option;
class Validator;
}

namespace t720x {

// Adds `device test` to the device command, its --device and --part
// checked as the other commands check theirs; its callback sets `command`.
// The options that choose the boards (--device, --all-boards, --match,
// --verbose, --force), alike on every command that touches boards, added
// to `sub` with `all_help` for --all-boards; --all-boards is returned.
using BoardChoiceOptions = std::function<CLI::Option*(CLI::App* sub, const std::string& all_help)>;

void add_device_test(CLI::App& device, const Streams& s, DeviceChoice& choice, DeviceTestOptions& options,
                     std::function<int()>& command, const BoardChoiceOptions& choice_options,
                     const CLI::Validator& part_check);

// The refusal of a --part or --device text (without the option's name), or
// nothing when it names a part or a place; the command line refuses them
// before any command runs, as a bad command line.
std::optional<std::string> part_refusal(const std::string& text);
std::optional<std::string> device_refusal(const std::string& text);
std::optional<std::string> match_refusal(const std::string& text);

// The names --part takes, in the order of the part table; the shell
// completion asks for them (t720x --list-parts).
std::vector<std::string> part_names();

// Writes "t720x: MESSAGE" and gives exit_failed.
int failed(const Streams& s, const std::string& message);

}  // namespace t720x
