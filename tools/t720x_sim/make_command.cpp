// t720x-sim make: the default machine, or one whose board has the part,
// add-on mapping, BADR0 kind and faults asked for.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "machine/sim/default_machine.h"
#include "machine/sim/description_schema.h"
#include "machine/sim/machine_lock.h"
#include "machine/sim/sim_machine.h"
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

// "SLOT:VALUE" names the board in that slot; a value alone is for every
// board; no part or fault name starts with digits and a colon.
std::pair<std::optional<unsigned>, std::string> for_board(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 ||
        text.find_first_not_of("0123456789") != colon) {
        return {std::nullopt, text};
    }
    return {static_cast<unsigned>(std::stoul(text.substr(0, colon))), text.substr(colon + 1)};
}

// The default machine with `options.boards` boards: the default board and
// copies of it in the slots after it, each with its own nvRAM file; only
// the first maps the add-on side, which has one place in I/O space. Then
// every board gets the options meant for it.
posix::Result<> make_boards(MachineDescription& d, const MakeOptions& options) {
    if (options.boards < 1 || options.boards > max_boards) {
        return posix::failure("--boards takes 1 to " + std::to_string(max_boards));
    }
    const BoardDescription first = d.boards.front();
    for (unsigned k = 1; k < options.boards; ++k) {
        BoardDescription board = first;
        board.location.slot = static_cast<std::uint8_t>(first.location.slot + k);
        board.nvram_file = default_nvram_file_name(board.location);
        board.addon_ports = false;
        d.boards.push_back(board);
    }
    auto slot_of = [&](const std::optional<unsigned>& slot) -> posix::Result<> {
        if (!slot) return posix::success();
        for (const BoardDescription& b : d.boards) {
            if (b.location.slot == *slot) return posix::success();
        }
        return posix::failure("no board in slot " + std::to_string(*slot) + " (the boards are in slots " +
                              std::to_string(first.location.slot) + " to " +
                              std::to_string(first.location.slot + options.boards - 1) + ")");
    };
    for (BoardDescription& board : d.boards) {
        MakeOptions own = options;
        own.board_faults.clear();
        if (&board != &d.boards.front()) own.addon_ports.reset();
        for (const std::string& text : options.board_parts) {
            const auto [slot, part] = for_board(text);
            if (!slot) return posix::failure("bad SLOT:PART \"" + text + "\"");
            if (auto known = slot_of(slot); !known) return known;
            if (*slot == board.location.slot) own.part = part;
        }
        for (const std::string& fault : options.board_faults) {
            const auto [slot, name] = for_board(fault);
            if (auto known = slot_of(slot); !known) return known;
            if (!slot || *slot == board.location.slot) own.board_faults.push_back(name);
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

int edit_machine(const std::filesystem::path& description, std::optional<unsigned> slot, const MakeOptions& options,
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
