#pragma once
// The help engine's share of the kit's state, and where a help file is
// looked for. Internal to the kit.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/help.h"

namespace kit {

struct HelpSettings {
    bool defined = false;
    std::string file_name;  // as the program gave it
    std::uint16_t key = 0;
    std::uint8_t window_attr = 0x07;
    std::uint8_t text_attr = 0x07;
    std::uint8_t reference_attr = 0x07;
    std::uint8_t reference_bar_attr = 0x70;
    HelpOpenRoutine open_routine;
};

// The paths a help file name stands for, in the order they are tried: a name
// with a directory in it only as it is; a bare name in the current
// directory, then in each of `folders` (an empty one is left out, and so is
// a folder named twice).
std::vector<std::string> help_file_places(const std::string& name, const std::vector<std::string>& folders);

// The folders help_set_folders gave, else the running program's folder.
std::vector<std::string> help_folders();

}  // namespace kit
