#pragma once
// The commands of t720x-sim, each working on one machine description.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "machine/sim/description.h"
#include "posix/result.h"
#include "tools/t720x_sim/board_place.h"

namespace t720x_sim {

// What the command line chose for a new machine: the default one, with
// its board changed as asked.
struct MakeOptions {
    std::optional<std::string> part;
    std::optional<bool> addon_ports;
    std::optional<machine::sim::Badr0Kind> badr0;
    std::vector<std::string> board_faults;  // NAME or NAME=LIST
    std::vector<std::string> bios_faults;
    std::optional<std::uint32_t> dma_buffer;
    bool clear_faults = false;  // edit: the board's and the BIOS's faults off before the new ones
    // make: how many boards, in the slots from the default board's up and
    // on to bus 1 (made_board_location). `part` and `board_faults` are for
    // every board; a part in `board_parts` or a fault given as PLACE:VALUE
    // is for the board at that place alone.
    unsigned boards = 1;
    std::vector<std::string> board_parts;  // PLACE:PART
};

// Each returns 0 on success, or 1 after writing one line to `err`. Those
// taking a description take its real path (real_description_path).
int make_machine(const std::filesystem::path& folder, const MakeOptions& options, std::ostream& out,
                 std::ostream& err);
// A board's place as --slot gives it: its bus and slot.
using Place = std::optional<machine::sim::PciLocation>;

// Changes an existing description as the options say, on the board at
// `slot` or the only board; the board's nvRAM file is kept, so a part of
// another size needs that file removed first.
int edit_machine(const std::filesystem::path& description, Place slot, const MakeOptions& options, std::ostream& out,
                 std::ostream& err);
int show_machine(const std::filesystem::path& description, std::ostream& out, std::ostream& err);
int dump_nvram(const std::filesystem::path& description, Place slot, std::ostream& out, std::ostream& err);
int load_nvram(const std::filesystem::path& description, Place slot, const std::filesystem::path& file,
               std::ostream& out, std::ostream& err);
int erase_nvram(const std::filesystem::path& description, Place slot, std::ostream& out, std::ostream& err);

// The options of make and edit applied to a description and one of its
// boards; fails with a message for a part or fault it does not know.
posix::Result<> apply_make_options(machine::sim::MachineDescription& d, machine::sim::BoardDescription& board,
                                   const MakeOptions& options);

// The board at `slot`, or the only board; nullptr after a message.
machine::sim::BoardDescription* choose_board(machine::sim::MachineDescription& d,
                                             const std::filesystem::path& description, Place slot, std::ostream& err);

// Applies "NAME" or "NAME=1,2,3" to a board's faults; fails with a
// message for a name or value it does not know.
posix::Result<> apply_board_fault(machine::sim::BoardFaults& faults, const std::string& fault);

// Writes "t720x-sim: MESSAGE" as one line: a newline or any other control
// character inside the message (from a name or an argument) is escaped.
void report(std::ostream& err, const std::string& message);

// Sixteen bytes a line: offset, hex bytes, the printable characters.
void hex_dump(const std::vector<std::uint8_t>& bytes, std::ostream& out);

}  // namespace t720x_sim
