// t720x-sim make: the default machine, or one whose board has the part,
// add-on mapping, BADR0 kind and faults asked for.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "machine/sim/default_machine.h"
#include "machine/sim/description_schema.h"
#include "machine/sim/machine_lock.h"
#include "machine/sim/sim_machine.h"
#include "posix/hex_text.h"
#include "posix/shown_text.h"
#include "tools/t720x_sim/commands.h"

namespace t720x_sim {

namespace {

using namespace machine::sim;

bool number_list(const std::string& text, std::uint64_t max, std::set<std::uint32_t>& out) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos || item.size() > 10) return false;
        const unsigned long v = std::stoul(item);
        if (v > max) return false;
        out.insert(static_cast<std::uint32_t>(v));
    }
    return !out.empty();
}

// A fault's value as --fault gives it: nothing for a flag, numbers
// comma-separated for a list, a name for a choice. Switching a fault
// off is not a fault: "badr0_misplaced=none" is refused.
bool apply_value(BoardFaults& faults, const Field<BoardFaults>& f, const std::string& value) {
    const BoardFaults off;
    switch (f.kind) {
    case FieldKind::flag:
        if (!value.empty()) return false;
        f.set(faults, f.get(off) == 0 ? 1 : 0);
        return true;
    case FieldKind::numbers: {
        std::set<std::uint32_t> numbers;
        if (!number_list(value, f.max, numbers) || *numbers.begin() < f.min) return false;
        (faults.*f.list).insert(numbers.begin(), numbers.end());
        return true;
    }
    case FieldKind::choice:
        for (const Choice& c : f.choices) {
            if (value == c.name && c.value != f.get(off)) {
                f.set(faults, c.value);
                return true;
            }
        }
        return false;
    case FieldKind::number:
    case FieldKind::special: return false;
    }
    return false;
}

}  // namespace

posix::Result<> apply_board_fault(BoardFaults& faults, const std::string& fault) {
    const auto eq = fault.find('=');
    const std::string name = fault.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : fault.substr(eq + 1);
    const Field<BoardFaults>* f = find_board_fault(name);
    if (f == nullptr) return posix::failure("unknown board fault \"" + name + "\"");
    if (!apply_value(faults, *f, value)) return posix::failure("bad value for the board fault \"" + fault + "\"");
    return posix::success();
}

posix::Result<> apply_make_options(MachineDescription& d, BoardDescription& board, const MakeOptions& options) {
    if (options.clear_faults) {
        board.faults = BoardFaults{};
        for (const BiosFault& f : bios_faults) d.bios.*(f.flag) = !f.on;
    }
    if (options.part) {
        if (*options.part != "none" && nvram_part_size(*options.part) == 0) {
            return posix::failure("unknown nvRAM part \"" + *options.part + "\"");
        }
        board.part = *options.part;
    }
    if (options.addon_ports) board.addon_ports = *options.addon_ports;
    if (options.badr0) board.badr0 = *options.badr0;
    if (options.dma_buffer) d.dma_buffer = *options.dma_buffer;
    for (const std::string& f : options.board_faults) {
        if (auto applied = apply_board_fault(board.faults, f); !applied) return applied;
    }
    for (const std::string& name : options.bios_faults) {
        const BiosFault* f = find_bios_fault(name);
        if (f == nullptr) return posix::failure("unknown BIOS fault \"" + name + "\"");
        d.bios.*(f->flag) = f->on;
    }
    return posix::success();
}

namespace {

// Where the boards made are, for a message naming a place none has:
// "the boards are in slots 5 to 31 and in slots 0 to 4 of bus 1 (01:00 to 01:04)".
std::string made_places_text(unsigned boards) {
    const PciLocation first = made_board_location(0);
    const PciLocation last = made_board_location(boards - 1);
    if (boards == 1) return "the board is in " + place_words(first);
    const PciLocation bus_0_end = made_board_location(std::min(boards, boards_on_bus_0) - 1);
    std::string text =
        "the boards are in slots " + std::to_string(first.slot) + " to " + std::to_string(bus_0_end.slot);
    if (last.bus == first.bus) return text;
    const PciLocation bus_1_start = made_board_location(boards_on_bus_0);
    if (same_place(bus_1_start, last)) return text + " and in " + place_words(last);
    const std::string bus = posix::hex_text(last.bus, 2);
    return text + " and in slots " + std::to_string(bus_1_start.slot) + " to " + std::to_string(last.slot) +
           " of bus " + std::to_string(last.bus) + " (" + bus + ":" + posix::hex_text(bus_1_start.slot, 2) + " to " +
           bus + ":" + posix::hex_text(last.slot, 2) + ")";
}

// The default machine with `options.boards` boards: the default board and
// copies of it in the places after it (made_board_location), each with its
// own nvRAM file; only the first maps the add-on side, which has one place
// in I/O space. A board on bus 1 needs the BIOS to report that bus. Then
// every board gets the options meant for it.
posix::Result<> make_boards(MachineDescription& d, const MakeOptions& options) {
    if (options.boards < 1 || options.boards > max_boards) {
        return posix::failure("--boards takes 1 to " + std::to_string(max_boards) + ", not " +
                              std::to_string(options.boards));
    }
    const BoardDescription first = d.boards.front();
    for (unsigned k = 1; k < options.boards; ++k) {
        BoardDescription board = first;
        board.location = made_board_location(k);
        board.nvram_file = default_nvram_file_name(board.location);
        board.addon_ports = false;
        d.boards.push_back(board);
        if (board.location.bus > d.bios.last_bus) d.bios.last_bus = board.location.bus;
    }
    // A value for one board names a place the machine has, else nothing
    // is made: a board left without the part or fault asked for would pass
    // for one that has it.
    auto placed = [&](const std::string& text) -> posix::Result<PlacedValue> {
        PlacedValue v = split_place(text);
        if (v.bad_place()) {
            return posix::failure("bad board place \"" + posix::shown_text(*v.place_text, 20) + "\" in \"" +
                                  posix::shown_text(text, 60) + "\" (" + place_forms + ")");
        }
        if (!v.place) return v;
        for (const BoardDescription& b : d.boards) {
            if (same_place(b.location, *v.place)) return v;
        }
        return posix::failure("no board in " + place_words(*v.place) + " (" + made_places_text(options.boards) +
                              ")");
    };
    for (BoardDescription& board : d.boards) {
        MakeOptions own = options;
        own.board_faults.clear();
        if (&board != &d.boards.front()) own.addon_ports.reset();
        for (const std::string& text : options.board_parts) {
            const auto part = placed(text);
            if (!part) return posix::failure(part.error());
            if (!part->place) return posix::failure("bad PLACE:PART \"" + text + "\" (" + place_forms + ")");
            if (same_place(*part->place, board.location)) own.part = part->value;
        }
        for (const std::string& text : options.board_faults) {
            const auto fault = placed(text);
            if (!fault) return posix::failure(fault.error());
            if (!fault->place || same_place(*fault->place, board.location)) own.board_faults.push_back(fault->value);
        }
        if (auto applied = apply_make_options(d, board, own); !applied) return applied;
    }
    return posix::success();
}

}  // namespace

int make_machine(const std::filesystem::path& folder, const MakeOptions& options, std::ostream& out,
                 std::ostream& err) {
    MachineDescription d = default_description();
    if (auto made = make_boards(d, options); !made) {
        report(err, made.error());
        return 1;
    }
    const std::filesystem::path description = folder / description_file_name;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        report(err, folder.string() + ": cannot make the folder: " + ec.message());
        return 1;
    }
    const auto lock = MachineLock::take(description);
    if (!lock) {
        report(err, lock.error());
        return 1;
    }
    // Looked at under the lock, and without following a link: a link
    // there, even one leading nowhere, is somebody's machine.
    struct stat st {};
    if (::lstat(description.c_str(), &st) == 0) {
        report(err, description.string() + " exists already");
        return 1;
    }
    if (auto written = write_machine(description, d, *lock); !written) {
        report(err, written.error());
        return 1;
    }
    out << description.string() << "\n";
    return 0;
}

int edit_machine(const std::filesystem::path& description, Place slot, const MakeOptions& options,
                 std::ostream& out, std::ostream& err) {
    const auto lock = MachineLock::take(description);
    if (!lock) {
        report(err, lock.error());
        return 1;
    }
    auto d = read_description(description);
    if (!d) {
        report(err, d.error());
        return 1;
    }
    // Options for the BIOS or the bus-master buffer alone need no board.
    const bool for_board = options.part || options.addon_ports || options.badr0 || !options.board_faults.empty() ||
                           options.clear_faults || slot;
    BoardDescription unused;
    BoardDescription* board = for_board ? choose_board(*d, description, slot, err) : &unused;
    if (board == nullptr) return 1;
    if (auto applied = apply_make_options(*d, *board, options); !applied) {
        report(err, applied.error());
        return 1;
    }
    // A part of another size keeps its old contents file only if that file
    // fits it: the contents are neither cut nor stretched. Said here with
    // the way out, since the user asked for the part and nothing changes.
    if (options.part) {
        const std::filesystem::path nvram = nvram_path(description, *board);
        const std::uint32_t wanted = nvram_part_size(board->part);
        std::error_code ec;
        const bool regular = std::filesystem::is_regular_file(nvram, ec);
        const std::uintmax_t size = regular ? std::filesystem::file_size(nvram, ec) : 0;
        if (!ec && regular && wanted != 0 && size != 0 && size != wanted) {
            report(err, nvram.string() + ": nvRAM file is " + std::to_string(size) + " bytes, the " + board->part +
                           " holds " + std::to_string(wanted) +
                           "; nothing changed (remove that file first to give the board the " + board->part +
                           ": its contents go with it)");
            return 1;
        }
    }
    // Writing still refuses an nvRAM file of the wrong length, and the
    // description is written after the nvRAM files, so nothing changes.
    if (auto written = write_machine(description, *d, *lock); !written) {
        report(err, written.error());
        return 1;
    }
    out << description.string() << "\n";
    return 0;
}

}  // namespace t720x_sim
