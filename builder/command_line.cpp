/*
 * Turns the program's arguments into video options in two passes: the whole command line is
 * checked and collected first, and only then is anything set in the kit, so one wrong switch
 * leaves no option set.
 */
#include "builder/command_line.h"

#include <cctype>
#include <string_view>

#include "builder/shell.h"
#include "kit/video.h"

namespace builder {

namespace {

std::optional<int> video_option_of(char letter) {
    // The cast is needed because std::tolower is undefined for a negative char other than EOF.
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'b':
            return kit::video_bios_writes;
        case 'c':
            return kit::video_snow_free;
        case 'm':
            return kit::video_monochrome;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<int>> read_switches(int argc, const char* const* argv) {
    std::vector<int> options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        // A null argument counts as empty and is refused. A lone "-" passes and adds nothing,
        // while "/bM" adds two options.
        if (argument.empty() || (argument.front() != '-' && argument.front() != '/')) return std::nullopt;
        for (const char letter : argument.substr(1)) {
            const std::optional<int> option = video_option_of(letter);
            if (!option) return std::nullopt;
            options.push_back(*option);
        }
    }
    return options;
}

bool asks_for_version(int argc, const char* const* argv) {
    // read_switches refuses this text at its second "-", so this has to be asked first.
    return argc == 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--version";
}

void read_command_line(int argc, const char* const* argv) {
    const std::optional<std::vector<int>> options = read_switches(argc, argv);
    if (!options) error_exit(exit_code::command_line);
    for (const int option : *options) kit::set_video_option(option);
}

}  // namespace builder
