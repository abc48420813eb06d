#pragma once
// PC text attributes in terms of a terminal's colours. The PC numbers its
// eight colours blue-green-red (1 blue, 4 red); terminals number them
// red-green-blue (1 red, 4 blue), so every colour goes through one table.
#include <cstdint>

namespace screen {

struct TerminalColour {
    int foreground;  // terminal colour 0-15 (0-7 when the terminal has only 8)
    int background;  // terminal colour 0-7
    bool bold;       // bright foreground shown as bold on an 8-colour terminal
    bool blink;
};

int terminal_colour_of_pc(int pc_colour);

// `colours` is how many colours the terminal has (8 or 16 and more).
TerminalColour terminal_colour_of_attr(std::uint8_t attr, int colours);

}  // namespace screen
