#include "tools/t720x_sim/t720x_sim.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/sim/sim_machine.h"
#include "tools/t720x_sim/commands.h"

namespace t720x_sim {

namespace {

constexpr const char* usage_head =
    "usage: t720x-sim make FOLDER [--boards N] [--part [SLOT:]PART]... [--no-addon]\n"
    "                             [--badr0 io|memory_below_1mb|memory] [--fault [SLOT:]NAME[=LIST]]...\n"
    "                             [--bios-fault NAME]... [--dma-buffer ADDRESS]\n"
    "       (N boards in slots 5 up, the first mapping the add-on side; SLOT: for one board alone)\n"
    "       t720x-sim edit  [-m DESCRIPTION] [--slot N] [--clear-faults] [--part PART] [--addon|--no-addon]\n"
    "                             [--badr0 nvram|io|memory_below_1mb|memory] [--fault NAME[=LIST]]...\n"
    "                             [--bios-fault NAME]... [--dma-buffer ADDRESS]\n"
    "       t720x-sim show  [-m DESCRIPTION]\n"
    "       t720x-sim dump  [-m DESCRIPTION] [--slot N]\n"
    "       t720x-sim load  FILE [-m DESCRIPTION] [--slot N]\n"
    "       t720x-sim erase [-m DESCRIPTION] [--slot N]\n"
    "       t720x-sim --help\n"
    "DESCRIPTION (a machine.json, or the folder that holds it) defaults to T720X_MACHINE\n"
    "when it names one, else the default machine. load takes a binary file (from address 0)\n"
    "or an Intel Hex file (the bytes its records hold).\n"
    "Parts: ";
constexpr const char* usage_faults =
    "Board faults: nvram_stuck_busy nvram_write_protected fifo_never_empty hidden_from_search\n"
    "  mbef_never_sets=BITS mbef_never_clears=BITS lost_mailbox_writes=OCCURRENCES\n"
    "  corrupt_fifo_bytes=POSITIONS\n"
    "  badr0_misplaced=below_a0000|above_1mb\n"
    "BIOS faults: absent carry_set carry_set_everywhere wrong_signature bad_status\n";

// The parts are the simulator's own, named as descriptions name them.
std::string usage() {
    std::string text = usage_head;
    for (const std::string& part : machine::sim::nvram_part_names()) text += part + " ";
    return text + "none.\n" + usage_faults;
}

struct BadUsage {
    std::string text;
};

std::filesystem::path default_description() {
    const char* choice = std::getenv("T720X_MACHINE");
    if (choice != nullptr && choice[0] != '\0' && std::string(choice).rfind("linux", 0) != 0) return choice;
    return machine::sim::default_machine_folder() / machine::sim::description_file_name;
}

unsigned parse_number(const std::string& text, unsigned long max, const std::string& what) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v > max) throw BadUsage{"bad " + what + " \"" + text + "\""};
    return static_cast<unsigned>(v);
}

// An address is hexadecimal, as show prints it ("20000h") and the
// description holds it ("0x20000"): read as decimal, "20000" would be 4E20h,
// and with a leading 0 octal.
std::uint32_t parse_address(std::string text, std::uint32_t max, const std::string& what) {
    const std::string given = text;
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    const bool digits = !text.empty() && text.size() <= 8 &&
                        text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    const unsigned long v = digits ? std::stoul(text, nullptr, 16) : 0;
    if (!digits || v > max) {
        char limit[16];
        std::snprintf(limit, sizeof limit, "%Xh", static_cast<unsigned>(max));
        throw BadUsage{"bad " + what + " \"" + given + "\" (hexadecimal, at most " + limit + ")"};
    }
    return static_cast<std::uint32_t>(v);
}

struct Command {
    std::string name;
    std::vector<std::string> operands;
    std::optional<std::filesystem::path> description;
    std::optional<unsigned> slot;
    MakeOptions make;
    bool boards_given = false;
};

Command parse(const std::vector<std::string>& args) {
    if (args.empty()) throw BadUsage{"no command"};
    Command c;
    c.name = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw BadUsage{a + " needs a value"};
            return args[++i];
        };
        if (a == "-m" || a == "--machine") c.description = value();
        else if (a == "--slot") c.slot = parse_number(value(), 31, "slot");
        else if (a == "--part") {
            const std::string& part = value();
            if (part.find(':') != std::string::npos) c.make.board_parts.push_back(part);
            else c.make.part = part;
        } else if (a == "--boards") {
            c.make.boards = parse_number(value(), max_boards, "number of boards");
            c.boards_given = true;
        }
        else if (a == "--no-addon") c.make.addon_ports = false;
        else if (a == "--addon") c.make.addon_ports = true;
        else if (a == "--clear-faults") c.make.clear_faults = true;
        else if (a == "--fault") c.make.board_faults.push_back(value());
        else if (a == "--bios-fault") c.make.bios_faults.push_back(value());
        else if (a == "--dma-buffer") c.make.dma_buffer = parse_address(value(), 0x9FFFF, "bus-master buffer address");
        else if (a == "--badr0") {
            const std::string& k = value();
            if (k == "io") c.make.badr0 = machine::sim::Badr0Kind::io;
            else if (k == "memory_below_1mb") c.make.badr0 = machine::sim::Badr0Kind::memory_below_1mb;
            else if (k == "memory") c.make.badr0 = machine::sim::Badr0Kind::memory;
            else if (k == "nvram") c.make.badr0 = machine::sim::Badr0Kind::nvram;
            else throw BadUsage{"bad BADR0 kind \"" + k + "\""};
        } else if (!a.empty() && a[0] == '-') {
            throw BadUsage{"unknown option " + a};
        } else {
            c.operands.push_back(a);
        }
    }
    return c;
}

}  // namespace

int run_t720x_sim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h" || (a == "help" && args.size() == 1)) {
            out << usage();
            return 0;
        }
    }
    try {
        const Command c = parse(args);
        const bool make = c.name == "make";
        const std::size_t wanted = make || c.name == "load" ? 1 : 0;
        if (c.operands.size() != wanted) throw BadUsage{"wrong number of operands for " + c.name};
        const bool edit = c.name == "edit";
        if (!make && !edit &&
            (c.make.part || c.make.addon_ports || c.make.badr0 || !c.make.board_faults.empty() ||
             !c.make.bios_faults.empty() || c.make.dma_buffer || c.make.clear_faults)) {
            throw BadUsage{"machine options belong to make and edit"};
        }
        if (make && c.make.clear_faults) throw BadUsage{"--clear-faults belongs to edit"};
        const bool one_board = std::any_of(c.make.board_faults.begin(), c.make.board_faults.end(),
                                           [](const std::string& f) { return f.find(':') != std::string::npos; });
        if (!make && (c.boards_given || !c.make.board_parts.empty() || one_board)) {
            throw BadUsage{"--boards and SLOT: settings belong to make; edit takes --slot"};
        }
        if (make && (c.description || c.slot)) throw BadUsage{"make takes a folder, not -m or --slot"};
        if (make) return make_machine(c.operands[0], c.make, out, err);
        const std::filesystem::path given = c.description ? *c.description : default_description();
        std::error_code ec;
        if (!c.description && std::getenv("T720X_MACHINE") == nullptr && !std::filesystem::exists(given, ec)) {
            // The programs make the default machine on first use; so does the tool.
            if (auto written = machine::sim::write_default_machine(given.parent_path()); !written) {
                err << "t720x-sim: " << written.error() << "\n";
                return 1;
            }
        }
        const auto real = machine::sim::real_description_path(given);
        if (!real) {
            err << "t720x-sim: " << real.error() << "\n";
            return 1;
        }
        const std::filesystem::path& description = *real;
        if (edit) return edit_machine(description, c.slot, c.make, out, err);
        if (c.name == "show") return show_machine(description, out, err);
        if (c.name == "dump") return dump_nvram(description, c.slot, out, err);
        if (c.name == "load") return load_nvram(description, c.slot, c.operands[0], out, err);
        if (c.name == "erase") return erase_nvram(description, c.slot, out, err);
        throw BadUsage{"unknown command \"" + c.name + "\""};
    } catch (const BadUsage& e) {
        err << "t720x-sim: " << e.text << "\n" << usage();
        return 2;
    }
}

}  // namespace t720x_sim
