/*
 * Builds the default machine description and puts descriptions on disk together with the nvRAM
 * files they name. write_default_machine makes the folder, takes the lock and hands the built-in
 * description to write_machine, which checks it, creates the nvRAM files and replaces the
 * description last. Failures travel up as messages that start with the path concerned.
 */
#include "machine/sim/default_machine.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "machine/sim/machine_lock.h"
#include "machine/sim/nvram/nvram_part.h"
#include "machine/sim/nvram_file.h"
#include "machine/sim/own_files.h"
#include "machine/sim/sim_machine.h"
#include "posix/replace_file.h"

namespace machine::sim {

namespace {

constexpr std::uint16_t sim_vendor = 0x5A11;

// Bus and function stay 0, so a caller has to give each device its own slot.
GenericDescription generic(std::uint8_t slot, std::uint16_t device, std::uint8_t base_class, std::uint8_t subclass) {
    GenericDescription g;
    g.location.slot = slot;
    g.vendor_id = sim_vendor;
    g.device_id = device;
    g.base_class = base_class;
    g.subclass = subclass;
    return g;
}

// The system's reason at the end of a "PATH: reason" message.
std::string reason_of(const std::string& message) {
    // The last separator counts, as a path may contain one itself: "/a: b: No space left" gives
    // "No space left". A message with none is returned whole.
    const auto colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

// The new text goes to a temporary file beside the old one and is renamed
// into place, so a reader never sees half a description.
posix::Result<> write_file_atomically(const std::filesystem::path& path, const std::string& text) {
    const auto failed = posix::replace_file(path, text, posix::Backup::none, 0644);
    // An empty result means success here; a value describes the failure.
    if (!failed) return posix::success();
    // A failed replacement may leave its temporary file behind, and its name is known only here.
    if (!failed->temporary.empty()) ::unlink(failed->temporary.c_str());
    return posix::failure(path.string() + ": cannot write: " + reason_of(failed->message));
}

}  // namespace

MachineDescription default_description() {
    MachineDescription d;
    d.generic.push_back(generic(0, 0x0001, 0x06, 0x00));
    d.generic.push_back(generic(1, 0x0002, 0x06, 0x01));
    GenericDescription vga = generic(2, 0x0003, 0x03, 0x00);
    vga.bars.push_back({BarDescription::Type::memory, 0x1000000, false, true});
    vga.bars.push_back({BarDescription::Type::io, 0x100, false, false});
    vga.interrupt_pin = 1;
    vga.expansion_rom = 0x8000;
    d.generic.push_back(vga);
    BoardDescription board;
    board.location.slot = 5;
    board.part = "24C02";
    // The name is made from the location, so the slot must be set first; slot 5 gives
    // t720x-b0-s5.nvram.
    board.nvram_file = default_nvram_file_name(board.location);
    board.addon_ports = true;
    d.boards.push_back(board);
    return d;
}

posix::Result<> write_machine(const std::filesystem::path& path, const MachineDescription& description,
                              const MachineLock&) {
    // Never a description the reader would refuse: with every key written
    // out, one with devices at most places takes more than it allows.
    const std::string text = description_text(description);
    if (text.size() > max_description_bytes) {
        return posix::failure(path.string() + ": the description would take " + std::to_string(text.size()) +
                              " bytes, more than the " + std::to_string(max_description_bytes) + " a description may");
    }
    // This comes before the steps that remove or create files, so a refused description leaves the
    // folder as it was.
    if (auto own = check_nvram_files(description, path); !own) return posix::failure(path.string() + ": " + own.error());
    remove_stale_temporaries(description, path);
    for (const BoardDescription& b : description.boards) {
        const NvramPartInfo* info = find_nvram_part(b.part);
        // A board whose part is not in the table, such as "none", needs no file.
        if (info == nullptr) continue;
        // The file is opened only to have it created at its part's size, and is let go at once.
        // Doing this before the description is written means a failure here leaves the old
        // description in place.
        if (auto file = NvramFile::open(nvram_path(path, b), info->size); !file) return posix::failure(file.error());
    }
    return write_file_atomically(path, text);
}

// The folder must exist before the lock is taken on a path inside it. The lock is held until the
// function returns, past the end of the write. A description already there is replaced.
posix::Result<std::filesystem::path> write_default_machine(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return posix::failure(folder.string() + ": cannot make the folder: " + ec.message());
    const std::filesystem::path path = folder / description_file_name;
    const auto lock = MachineLock::take(path);
    if (!lock) return posix::failure(lock.error());
    if (auto written = write_machine(path, default_description(), *lock); !written) {
        return posix::failure(written.error());
    }
    return path;
}

std::filesystem::path default_machine_folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative or empty XDG_STATE_HOME is ignored.
    if (state != nullptr && state[0] == '/') return std::filesystem::path(state) / "t720x";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        // An unset or empty HOME falls back to the user's passwd entry, and without one to the
        // root, giving /.local/state/t720x.
        const passwd* pw = ::getpwuid(::getuid());
        home = pw != nullptr ? pw->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".local" / "state" / "t720x";
}

}  // namespace machine::sim
