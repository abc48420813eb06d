/*
 * Turns the arguments of t720x-sim into one command call and an exit status. run_t720x_sim wraps
 * both streams so that what is written gets escaped, answers the version, part list and help
 * requests itself, and has parse fill a Command for the rest. It then checks that the options suit
 * the command and, except for make, finds the description to work on. Bad arguments travel as
 * BadUsage and end in status 2 with the usage; a description that cannot be had travels as
 * NoDescription and ends in status 1.
 */
#include "tools/t720x_sim/t720x_sim.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "build_settings.h"
#include "machine/sim/nvram/nvram_part.h"
#include "machine/machine.h"
#include "machine/sim/description_schema.h"
#include "machine/sim/sim_machine.h"
#include "posix/shown_stream.h"
#include "posix/shown_text.h"
#include "tools/t720x_sim/commands.h"

namespace t720x_sim {

namespace {

std::string part_list() {
    std::string parts;
    for (const std::string& p : machine::sim::nvram_part_names()) parts += (parts.empty() ? "" : " ") + p;
    return parts;
}

// The BADR0 kinds --badr0 takes: make's leave out the default, which a
// new machine has anyway.
std::string badr0_kinds_text(bool with_default) {
    std::string text;
    for (const machine::sim::Choice& c : machine::sim::badr0_kinds) {
        // The default is taken from a fresh BoardDescription, so the usage follows if that default
        // changes.
        if (!with_default && c.value == unsigned(machine::sim::BoardDescription{}.badr0)) continue;
        text += (text.empty() ? "" : "|") + std::string(c.name);
    }
    return text;
}

// The faults from their table: the flags on the heading's line, then
// those taking a value, a line for each kind, wrapped at 80 columns.
std::string faults_usage() {
    using machine::sim::Field;
    using machine::sim::FieldKind;
    // A fresh BoardFaults has each fault at its off value, which tells below which choice to leave
    // out.
    const machine::sim::BoardFaults off;
    std::string text = "Board faults:";
    for (const Field<machine::sim::BoardFaults>& f : machine::sim::board_fault_fields) {
        if (f.kind == FieldKind::flag) text += std::string(" ") + f.json;
    }
    std::string line;
    FieldKind line_kind = FieldKind::flag;
    for (const Field<machine::sim::BoardFaults>& f : machine::sim::board_fault_fields) {
        if (f.kind == FieldKind::flag) continue;
        std::string word = std::string(f.json) + "=";
        if (f.kind == FieldKind::numbers) word += f.value_word;
        for (const machine::sim::Choice& c : f.choices) {
            // The off value is not offered, since apply_board_fault refuses it.
            if (c.value == f.get(off)) continue;
            // The word still ends in "=" only before its first choice, so that one gets no bar in
            // front.
            word += (word.back() == '=' ? "" : "|") + std::string(c.name);
        }
        // The 1 is the space between: a line of 70 characters takes a word of 9 and is then full,
        // while a word of 10 starts a new line. A change of kind ends the line too.
        if (!line.empty() && (f.kind != line_kind || line.size() + 1 + word.size() > 80)) {
            text += "\n" + line;
            line.clear();
        }
        line += (line.empty() ? "  " : " ") + word;
        line_kind = f.kind;
    }
    // The loop writes a line only when the next word does not join it, so the last one is still
    // waiting here.
    if (!line.empty()) text += "\n" + line;
    text += "\nBIOS faults:";
    for (const machine::sim::BiosFault& f : machine::sim::bios_faults) text += std::string(" ") + f.name;
    return text + "\n";
}

// The machines and the parts come from their tables: the machines from the
// one every program reads T720X_MACHINE by, so the tool can never take a
// value for another machine than they do.
const std::string& usage() {
    // Built on the first call and kept, so the returned reference stays good for the rest of the
    // run.
    static const std::string text =
        "usage: t720x-sim make FOLDER [--boards N] [--part [PLACE:]PART]... [--no-addon]\n"
        "                             [--badr0 " + badr0_kinds_text(false) + "] [--fault [PLACE:]NAME[=LIST]]...\n"
        "                             [--bios-fault NAME]... [--dma-buffer ADDRESS]\n"
        "       (N boards, 1 to " + std::to_string(max_boards) + ", in slots 5 to 31 of bus 0, then 0 to 31 of bus 1;\n"
        "       the first maps the add-on side; PLACE: for one board alone)\n"
        "       t720x-sim edit  [-m DESCRIPTION] [--slot PLACE] [--clear-faults] [--part PART] [--addon|--no-addon]\n"
        "                             [--badr0 " + badr0_kinds_text(true) + "] [--fault NAME[=LIST]]...\n"
        "                             [--bios-fault NAME]... [--dma-buffer ADDRESS]\n"
        "       t720x-sim show  [-m DESCRIPTION]\n"
        "       t720x-sim dump  [-m DESCRIPTION] [--slot PLACE]\n"
        "       t720x-sim load  FILE [-m DESCRIPTION] [--slot PLACE]\n"
        "       t720x-sim erase [-m DESCRIPTION] [--slot PLACE]\n"
        "       t720x-sim --help | --version\n"
        "A PLACE is a slot on bus 0 in decimal (7), or BUS:DEV in hexadecimal as t720x device list\n"
        "shows it (01:03).\n"
        "The machine is what -m gives, else T720X_MACHINE, as the programs read it; a simulated one:\n" +
        machine::machine_kinds_usage(true) +
        "load takes a binary file (from address 0) or a sound Intel Hex file (the bytes its records hold).\n"
        "Parts: " + part_list() + " none.\n" + faults_usage();
    return text;
}

// Thrown for a command line that is wrong in itself; run_t720x_sim prints the text, then the
// usage, and returns 2.
struct BadUsage {
    std::string text;
};

// The description that -m, else T720X_MACHINE, names, read as every
// program reads the variable; the default machine is made on first use.
// Real hardware has none: the tool refuses it rather than fall back on a
// machine the user did not name.
struct NoDescription {
    std::string text;
};

std::filesystem::path chosen_description(const std::optional<std::string>& given) {
    const char* variable = std::getenv("T720X_MACHINE");
    // A given -m wins even when it is empty. An unset variable becomes the empty string, as a null
    // pointer cannot initialise one.
    const std::string choice = given ? *given : variable != nullptr ? variable : "";
    const auto chosen = machine::choose_machine(choice);
    if (!chosen) throw NoDescription{chosen.error()};
    // A kind with no description function is real hardware. The message names where the choice
    // came from, so that a forgotten T720X_MACHINE is easy to spot.
    if (chosen->kind->description == nullptr) {
        const std::string source = given ? "-m " : "T720X_MACHINE=";
        throw NoDescription{source + posix::shown_text(choice, 100) +
                            " is real hardware, not a simulated machine: t720x-sim works on a machine description"};
    }
    auto description = chosen->kind->description(chosen->operand);
    if (!description) throw NoDescription{description.error()};
    return *description;
}

// Base 0 lets the prefix choose: 16, 0x10 and 020 all give sixteen. Trailing text such as "5x" is
// refused through `end`; the empty string needs its own test, because strtoul leaves `end` at the
// terminator there too.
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
    // Kept for the message, since the suffix and the prefix are cut from `text` next.
    const std::string given = text;
    if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
    // With the size test a bare "0x" keeps its x and then fails the digit check, instead of
    // becoming empty.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    // Checked before stoul, which throws on text without digits or on a value too large; eight
    // hexadecimal digits fit an unsigned long. So "9FFFFh" passes for a limit of 9FFFFh, and
    // "A0000h" is a number but over it.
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

// The command line as parse read it, not yet checked against the command. boards_given is needed
// because --boards 1 leaves the same count as no --boards at all.
struct Command {
    std::string name;
    std::vector<std::string> operands;
    std::optional<std::string> description;
    Place slot;
    MakeOptions make;
    bool boards_given = false;
};

// Options and operands may come in any order after the command name. Faults and placed parts add
// up, while for an option holding one value the last one given counts. Whether an option suits the
// command is left to run_t720x_sim.
Command parse(const std::vector<std::string>& args) {
    if (args.empty()) throw BadUsage{"no command"};
    Command c;
    c.name = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves `i` on to the value, so the loop does not read it again as an option; call it once
        // for each option. `a` still refers to the option itself, and a value is taken even if it
        // begins with a dash.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw BadUsage{a + " needs a value"};
            return args[++i];
        };
        if (a == "-m" || a == "--machine") c.description = value();
        else if (a == "--slot") {
            const std::string& place = value();
            c.slot = parse_board_place(place);
            // A place is a few characters: a long paste is cut so that the
            // forms it should have had still fit the message's line.
            if (!c.slot) throw BadUsage{"bad slot \"" + posix::shown_text(place, 20) + "\" (" + place_forms + ")"};
        }
        else if (a == "--part") {
            const std::string& part = value();
            // A colon marks PLACE:PART, for one board; a plain name is the part for every board
            // made, or for the one edited.
            if (part.find(':') != std::string::npos) c.make.board_parts.push_back(part);
            else c.make.part = part;
        } else if (a == "--boards") {
            // Any number here; make says the range it takes.
            c.make.boards = parse_number(value(), std::numeric_limits<unsigned>::max(), "number of boards");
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
            for (const machine::sim::Choice& kind : machine::sim::badr0_kinds) {
                // The name must equal a table entry; the entry's value is the number of the
                // Badr0Kind, hence the cast.
                if (k == kind.name) c.make.badr0 = static_cast<machine::sim::Badr0Kind>(kind.value);
            }
            if (!c.make.badr0) throw BadUsage{"bad BADR0 kind \"" + k + "\""};
        } else if (!a.empty() && a[0] == '-') {
            // A file or folder whose name begins with a dash has to be given as ./-name.
            throw BadUsage{"unknown option " + a};
        } else {
            c.operands.push_back(a);
        }
    }
    return c;
}

}  // namespace

void report(std::ostream& err, const std::string& message) {
    err << "t720x-sim: " << posix::shown_text(message) << "\n";
}

int run_t720x_sim(const std::vector<std::string>& args, std::ostream& raw_out, std::ostream& raw_err) {
    // Everything the tool writes passes one escaping, so that no name or
    // argument it echoes reaches the terminal raw.
    posix::ShownStream out(raw_out);
    posix::ShownStream err(raw_err, posix::message_word_limit);
    // Answered only when it stands alone; beside other arguments it reaches parse, which refuses
    // it as an option it does not know.
    if (args.size() == 1 && args[0] == "--version") {
        out << "t720x-sim " << settings::version << "\n";
        return 0;
    }
    // Not in the usage: the shell completion's way to the part table.
    if (args.size() == 1 && args[0] == "--list-parts") {
        for (const machine::sim::NvramPartInfo& part : machine::sim::nvram_parts()) out << part.name << "\n";
        // "none" is not a part in the table, but --part accepts it for a board without nvRAM.
        out << "none\n";
        return 0;
    }
    for (const std::string& a : args) {
        // --help and -h count anywhere, even on a line that parse would refuse. The bare word
        // counts only alone, so that "make help" can still name a folder.
        if (a == "--help" || a == "-h" || (a == "help" && args.size() == 1)) {
            out << usage();
            return 0;
        }
    }
    try {
        const Command c = parse(args);
        const bool make = c.name == "make";
        // make needs its folder and load its file; the other commands take no operand.
        const std::size_t wanted = make || c.name == "load" ? 1 : 0;
        if (c.operands.size() != wanted) throw BadUsage{"wrong number of operands for " + c.name};
        const bool edit = c.name == "edit";
        // Commands other than make and edit do not read these options, so giving one is an error
        // rather than silently without effect.
        if (!make && !edit &&
            (c.make.part || c.make.addon_ports || c.make.badr0 || !c.make.board_faults.empty() ||
             !c.make.bios_faults.empty() || c.make.dma_buffer || c.make.clear_faults)) {
            throw BadUsage{"machine options belong to make and edit"};
        }
        if (make && c.make.clear_faults) throw BadUsage{"--clear-faults belongs to edit"};
        // Looks for a place in front of a fault. One that is no valid place counts as well, so
        // edit points to --slot instead of calling the fault unknown.
        const bool one_board = std::any_of(c.make.board_faults.begin(), c.make.board_faults.end(),
                                           [](const std::string& f) { return split_place(f).place_text.has_value(); });
        if (!make && (c.boards_given || !c.make.board_parts.empty() || one_board)) {
            throw BadUsage{"--boards and PLACE: settings belong to make; edit takes --slot"};
        }
        if (make && (c.description || c.slot)) throw BadUsage{"make takes a folder, not -m or --slot"};
        // make leaves before a description is looked for, so T720X_MACHINE has no part in it.
        if (make) return make_machine(c.operands[0], c.make, out, err);
        const std::filesystem::path given = chosen_description(c.description);
        // The commands take the machine's lock on this path and find the nvRAM files from it, so
        // they are handed the real path and not the one typed.
        const auto real = machine::sim::real_description_path(given);
        if (!real) {
            report(err, real.error());
            return 1;
        }
        const std::filesystem::path& description = *real;
        if (edit) return edit_machine(description, c.slot, c.make, out, err);
        if (c.name == "show") return show_machine(description, out, err);
        if (c.name == "dump") return dump_nvram(description, c.slot, out, err);
        if (c.name == "load") return load_nvram(description, c.slot, c.operands[0], out, err);
        if (c.name == "erase") return erase_nvram(description, c.slot, out, err);
        // Reached after the operand, option and description checks, so a failure in one of those
        // is reported first.
        throw BadUsage{"unknown command \"" + c.name + "\""};
    } catch (const BadUsage& e) {
        report(err, e.text);
        err << usage();
        return 2;
    } catch (const NoDescription& e) {
        // No usage here: the command line was well formed, and only its machine could not be used.
        report(err, e.text);
        return 1;
    }
}

}  // namespace t720x_sim
