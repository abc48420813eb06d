#include "tools/t720x/t720x.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "build_settings.h"
#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/nvram_parts.h"
#include "machine/machine.h"
#include "posix/shown_stream.h"
#include "posix/shown_text.h"
#include "tools/t720x/commands.h"
#include "tools/t720x/image_fields.h"

namespace t720x {

namespace {

// The machines as every program reads T720X_MACHINE, from the one table.
std::string machine_help() {
    std::string forms;
    for (const machine::MachineKind& k : machine::machine_kinds()) {
        const std::string text = machine::machine_kind_text(k);
        if (!text.empty()) forms += (forms.empty() ? "" : ", ") + text;
    }
    return "The machine, as T720X_MACHINE takes it: " + forms + " (default: T720X_MACHINE, else the default "
           "simulated machine)";
}

std::string machine_footer() { return "Machines (-m, or T720X_MACHINE):\n" + machine::machine_kinds_usage(); }

std::string field_list() {
    std::string names;
    for (const std::string& n : field_names()) names += (names.empty() ? "" : " ") + n;
    return names;
}

// --verify from the batch's table of modes, the default first.
const builder::core::VerifyModeRow& verify_mode_row(builder::core::VerifyMode mode) {
    return *std::find_if(std::begin(builder::core::verify_modes), std::end(builder::core::verify_modes),
                         [mode](const builder::core::VerifyModeRow& row) { return row.mode == mode; });
}

std::vector<std::string> verify_names() {
    std::vector<std::string> names;
    for (const auto& row : builder::core::verify_modes) names.emplace_back(row.name);
    return names;
}

std::string verify_help() {
    std::string help;
    for (const auto& row : builder::core::verify_modes) {
        help += (help.empty() ? "" : "; ") + std::string(row.name) + ": " + std::string(row.help);
        if (row.mode == builder::core::default_verify_mode) help += " (the default)";
    }
    return help;
}

// A check of an option's text by one of the commands' refusals.
CLI::Validator refusing(const std::string& what, std::optional<std::string> (*refusal)(const std::string&)) {
    return CLI::Validator(
        [refusal](std::string& text) {
            const auto refused = refusal(text);
            return refused ? *refused : std::string();
        },
        what);
}

const CLI::Validator device_check = refusing("BUS:DEV", device_refusal);

// The words where commands belong: the top level's options and the
// machine after -m are stepped over as the parser does.
std::vector<std::string> command_words(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-m" || a == "--machine") {
            ++i;
            continue;
        }
        if (!a.empty() && a[0] != '-') words.push_back(a);
    }
    return words;
}

// A word where a command belongs that names none, said as such: the
// parser would only say that a command is missing.
std::optional<std::string> unknown_command(const CLI::App& app, const std::vector<std::string>& words) {
    const CLI::App* level = &app;
    std::string path;
    for (const std::string& a : words) {
        const auto subcommands = level->get_subcommands([](const CLI::App*) { return true; });
        if (subcommands.empty()) return std::nullopt;
        const auto found = std::find_if(subcommands.begin(), subcommands.end(),
                                        [&](const CLI::App* sub) { return sub->get_name() == a; });
        path += (path.empty() ? "" : " ") + a;
        if (found == subcommands.end()) {
            std::string names;
            for (const CLI::App* sub : subcommands) names += " " + sub->get_name();
            return "no command \"" + path + "\"; the commands are" + names;
        }
        level = *found;
    }
    return std::nullopt;
}

// The commands of a group that a command line needs: the one it names, or
// all of them when it names none, for the group's --help and for the
// message about a misspelt command. `add` builds the group's commands,
// each asked for through `wants` or `add_command`; a pass for a name that
// builds nothing is followed by one that builds them all.
class GroupCommands {
public:
    GroupCommands(CLI::App& group, std::string named) : group_(group), named_(std::move(named)) {}

    bool wants(std::string_view name) {
        const bool wanted = named_.empty() || named_ == name;
        built_ = built_ || wanted;
        return wanted;
    }
    // The command added to the group, or nullptr when it is not wanted.
    CLI::App* add_command(const std::string& name, const std::string& description) {
        return wants(name) ? group_.add_subcommand(name, description) : nullptr;
    }

    static void build(CLI::App& group, std::string named, const std::function<void(GroupCommands&)>& add) {
        GroupCommands commands(group, std::move(named));
        add(commands);
        if (commands.built_) return;
        commands.named_.clear();
        add(commands);
    }

private:
    CLI::App& group_;
    std::string named_;
    bool built_ = false;
};

// A command line refused: the reason and where to learn more.
int usage(std::ostream& err, const std::string& reason) {
    err << "t720x: " << posix::shown_text(reason) << "\nRun \"t720x --help\", or --help after a command, for more.\n";
    return exit_usage;
}

}  // namespace

int run_t720x(const std::vector<std::string>& args, std::ostream& raw_out, std::ostream& raw_err,
              bool err_is_terminal) {
    // Everything but the progress bar passes one escaping, so that no name
    // or argument the tool echoes reaches the terminal raw, and one pasted
    // argument cannot flood a message.
    posix::ShownStream out(raw_out);
    posix::ShownStream err(raw_err, posix::message_word_limit);
    const Streams s{out, err, err_is_terminal, raw_err};
    CLI::App app{"Builds nvRAM images for T720x boards and writes them into the boards, for scripts and "
                 "production lines.\nExit status: 0 done (every board verified), 1 failed, 2 bad command line, 128 + N "
                 "stopped by signal N.",
                 "t720x"};
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag("--version", std::string("t720x ") + settings::version, "Print the version and end");
    DeviceChoice choice;
    app.add_option("-m,--machine", choice.machine, machine_help());
    app.footer(machine_footer());

    // What runs once the command line has been taken whole.
    std::function<int()> command;

    // What the commands take, kept here for the parse and the run.
    std::string file, out_file, format, image_file, rom;
    bool json = false, default_image = false;
    std::vector<std::string> settings;
    const std::string device_help =
        "BUS:DEV in hexadecimal as device list shows it; may be given more than once (default: the one T720x "
        "board: a device with the maker's vendor ID, the image's IDs or a --match)";
    RecordChoice records;
    std::string log_file;
    std::string part, verify(verify_mode_row(builder::core::default_verify_mode).name);
    DeviceTestOptions test_options;
    const auto record_choice = [&] {
        if (!log_file.empty()) records.log = log_file;
        return records;
    };

    // A command line of one group of commands needs the other group's
    // options built for nothing: a short command (a file converted, a board
    // read) spends a good part of its time building them. A command word
    // that names neither group gets both, for its message and for --help.
    const std::vector<std::string> words = command_words(args);
    const std::string first_word = words.empty() ? "" : words.front();
    const bool image_commands = first_word != "device";
    const bool device_commands = first_word != "image";
    // Within a group likewise: a command line that names one of the
    // group's commands needs only that one built.
    const auto named_in = [&](std::string_view group) {
        return first_word == group && words.size() > 1 ? words[1] : std::string();
    };

    if (image_commands) {
        CLI::App* image = app.add_subcommand("image", "Image files (Intel Hex or binary)");
        image->require_subcommand(1);
        GroupCommands::build(*image, named_in("image"), [&](GroupCommands& c) {
            if (CLI::App* show = c.add_command("show", "The configuration image of a file, field by field")) {
                show->add_option("FILE", file, "Image file")->required();
                show->add_flag("--json", json, "As JSON");
                show->callback([&] { command = [&] { return image_show(s, file, json); }; });
            }

            if (CLI::App* set = c.add_command(
                    "set", "Changes fields of a file's image with the checks of promkit's forms, keeping the old file as .BAK")) {
                set->add_option("FILE", file, "Image file")->required();
                set->add_option("NAME=VALUE", settings,
                                "Fields: " + field_list() +
                                    ". Hexadecimal values as the forms take them, every digit of the field given; Y or N "
                                    "answers; base addresses as memory:SIZE[:below1mb][:prefetch][:8|16|32], "
                                    "io:SIZE[:8|16|32] or disabled, SIZE in bytes with K, M or G, or 0x and the size mask as "
                                    "the form takes it")
                    ->required();
                set->callback([&] { command = [&] { return image_set(s, file, settings); }; });
            }

            if (CLI::App* create = c.add_command("new", "Writes the default image, alone or in an expansion ROM image")) {
                create->add_option("FILE", file, "Image file (.hex or .bin)")->required();
                create->add_option("--format", format, "hex or binary (default: by the name)")->check(CLI::IsMember({"hex", "binary"}));
                create->add_option("--rom", rom,
                                   "An expansion ROM image of SIZE bytes (with K: 32K), a multiple of 512: the signature, the "
                                   "length, the default image at 40h-7Fh and the checksum")
                    ->check(refusing("SIZE", rom_size_refusal));
                create->callback([&] {
                    command = [&] { return image_new(s, file, format, rom.empty() ? std::nullopt : std::optional(rom_size(rom))); };
                });
            }

            if (CLI::App* convert = c.add_command("convert", "Converts between Intel Hex and binary")) {
                convert->add_option("IN", file, "Image file read")->required();
                convert->add_option("OUT", out_file, "Image file written (.hex or .bin)")->required();
                convert->add_option("--format", format, "hex or binary (default: by OUT's name)")->check(CLI::IsMember({"hex", "binary"}));
                convert->callback([&] { command = [&] { return image_convert(s, file, out_file, format); }; });
            }

            if (CLI::App* merge = c.add_command(
                    "merge", "Puts a configuration image into an existing image file as promkit's Merge with File does "
                             "(expansion ROM checksum included), keeping the old file as .BAK")) {
                merge->add_option("FILE", file, "Image file merged into")->required();
                CLI::Option* merged_image = merge->add_option("--image", image_file, "Image file whose configuration image goes in");
                CLI::Option* merged_default =
                    merge->add_flag("--default-image", default_image, "The default image goes in (the maker's IDs)");
                merged_image->excludes(merged_default);
                merge->callback([&] {
                    // Left out, the default image would go in unasked, and a ROM would
                    // be rewritten with IDs nobody chose.
                    if (image_file.empty() && !default_image) {
                        command = [&] { return usage(err, "image merge: give --image IMG, or --default-image for the default image"); };
                        return;
                    }
                    command = [&] {
                        return image_merge(s, file, image_file.empty() ? std::nullopt : std::optional<std::filesystem::path>(image_file));
                    };
                });
            }
        });
    }

    if (device_commands) {
        CLI::App* device = app.add_subcommand("device", "T720x boards on the machine");
        device->require_subcommand(1);
        GroupCommands::build(*device, named_in("device"), [&](GroupCommands& c) {
            if (CLI::App* list = c.add_command("list", "The PCI devices as promkit's device list shows them")) {
                list->add_flag("--json", json, "As JSON");
                list->callback([&] { command = [&] { return device_list(s, choice.machine, json); }; });
            }

            const CLI::Validator part_check = refusing("PART", part_refusal);
            const CLI::Validator match_check = refusing("VID:DID", match_refusal);

            // The choice of boards and the records, alike on every command that
            // touches boards.
            const BoardChoiceOptions choice_options = [&](CLI::App* sub, const std::string& all_help) {
                CLI::Option* one = sub->add_option("--device", choice.devices, device_help)->check(device_check);
                CLI::Option* all = sub->add_flag("--all-boards", choice.all_boards, all_help);
                one->excludes(all);
                sub->add_option("--match", choice.matches,
                                    "VID:DID of boards to take too, as a line already written with other IDs has; may be "
                                    "given more than once")
                    ->check(match_check);
                sub->add_flag("--verbose", choice.verbose, "Say on stderr every device not taken, and why");
                sub->add_flag("--force", choice.force, "Take a --device that is no T720x board all the same");
                return all;
            };
            const auto board_options = [&](CLI::App* sub, const std::string& all_help) {
                CLI::Option* all = choice_options(sub, all_help);
                sub->add_option("--expect", choice.expect, "With --all-boards: refuse the run unless exactly N boards are found")
                    ->needs(all);
                sub->add_flag("--json", records.json, "One JSON record per board on stdout, in place of the lines");
                sub->add_option("--log", log_file, "Append one JSON record per board to this file, synced");
            };

            if (CLI::App* read = c.add_command("read", "Reads nvRAM bytes 0-127 of a board, or with --part the whole part")) {
                board_options(read, "Every T720x board: the devices with the maker's vendor ID or a --match's IDs");
                read->add_option("--part", part, "Read the whole of this part: " + builder::core::nvram_device_names())
                    ->check(part_check);
                read->add_option("--out", out_file,
                                 "Image file to write them to (.hex or .bin), with the board's place in the name when there are "
                                 "several; without it the configuration is shown");
                read->add_option("--format", format, "hex or binary for --out (default: by the name)")->check(CLI::IsMember({"hex", "binary"}));
                read->callback([&] {
                    command = [&] {
                        return device_read(s, choice, out_file.empty() ? std::nullopt : std::optional<std::filesystem::path>(out_file),
                                           format, part, record_choice());
                    };
                });
            }

            const std::string all_with_image = "Every T720x board: the devices with the maker's vendor ID, the image's IDs or a --match's";
            // An image file and the boards' part first, then the boards, alike
            // for verify and write.
            const auto image_and_boards = [&](CLI::App* sub) {
                sub->add_option("FILE", file, "Image file")->required();
                sub->add_option("--part", part, "The boards' nvRAM part: " + builder::core::nvram_device_names())
                    ->required()
                    ->check(part_check);
                board_options(sub, all_with_image);
            };
            if (CLI::App* compare = c.add_command(
                    "verify", "Compares the nvRAM of one board or of all boards with an image file, writing nothing")) {
                image_and_boards(compare);
                compare->callback([&] { command = [&] { return device_verify(s, choice, file, part, record_choice()); }; });
            }

            if (CLI::App* write = c.add_command(
                    "write", "Writes an image file into the nvRAM of one board or of all boards side by side, and verifies it")) {
                image_and_boards(write);
                write->add_option("--verify", verify, verify_help())->check(CLI::IsMember(verify_names()));
                write->callback([&] { command = [&] { return device_write(s, choice, file, part, verify, record_choice()); }; });
            }

            if (c.wants("test")) add_device_test(*device, s, choice, test_options, command, choice_options, part_check);
        });
    }

    // Not in the help: the shell completion's way to the part table.
    if (args.size() == 1 && args[0] == "--list-parts") {
        for (const std::string& name : part_names()) out << name << '\n';
        return exit_done;
    }
    if (const auto unknown = unknown_command(app, words)) {
        err << "t720x: " << posix::shown_text(*unknown) << "\nRun \"t720x --help\" for the commands.\n";
        return exit_usage;
    }
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e, out, err);
            return exit_done;
        }
        return usage(err, e.what());
    }
    if (!command) return exit_usage;
    try {
        return command();
    } catch (const machine::MachineFailure& failure) {
        // A machine that fails a command outside a batch of boards (which
        // gives each board its own line): the command fails with the
        // reason, as any other failure does.
        return failed(s, failure.what());
    }
}

}  // namespace t720x
