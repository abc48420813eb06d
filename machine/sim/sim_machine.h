#pragma once
// Opening the simulated PC. A machine is a description file (JSON, see
// README.md beside this header) plus one nvRAM file per T720x board. Opening
// one "powers it on": the BIOS sizes and assigns every BAR, each chip loads
// its configuration space from its nvRAM, and virtual time starts at zero.
// While a machine is open it holds a lock beside its description, so a
// second program opening it gets a clear message instead of a share in the
// nvRAM files.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "posix/result.h"

namespace machine::sim {

// Name of the description file inside a machine folder.
inline constexpr const char* description_file_name = "machine.json";

// Makes the built-in default machine (host bridge, ISA bridge, VGA card and
// one T720x board with a blank 24C02 mapping its add-on side at 300h) in
// `folder`, creating the folder and a blank nvRAM file as needed (an nvRAM
// file there is kept). It is made under the machine's lock, so two programs
// making it at once never see half of it: the second finds it made, or is
// told it is in use. The path of the description file, or a message naming
// what could not be written.
posix::Result<std::filesystem::path> write_default_machine(const std::filesystem::path& folder);

// The folder of the default machine: $XDG_STATE_HOME/t720x, or
// ~/.local/state/t720x when XDG_STATE_HOME is unset or empty.
std::filesystem::path default_machine_folder();

// Opens (powers on) the machine that a description file gives (or the
// folder that holds it), by the description's real path: through a symbolic
// link it is the same machine, with the same lock and nvRAM files. On
// failure the message is one line naming the file and the problem. The machine
// keeps its lock until it is destroyed; nvRAM writes reach their files as
// they complete, and any nvRAM operation still under way when the machine
// is destroyed is finished first, as the part would.
posix::Result<std::unique_ptr<machine::Machine>> open_sim_machine(const std::filesystem::path& description);

// What a test may look at without going around the Machine interface for
// the behaviour under test. Empty when `m` is not a simulated machine.
struct SimStatus {
    std::uint64_t now_ns = 0;             // virtual time since power-on
    bool interrupts_enabled = true;
    std::uint64_t timer_interrupts = 0;   // timer interrupts taken so far
};
std::optional<SimStatus> sim_status(const machine::Machine& m);

// The nvRAM part names a description may use.
const std::vector<std::string>& nvram_part_names();

// Size in bytes of a named part; 0 for a name that is not a part.
std::uint32_t nvram_part_size(const std::string& part);

}  // namespace machine::sim
