#include "screen/terminal_colours.h"

namespace screen {

namespace {
constexpr int pc_to_terminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}

int terminal_colour_of_pc(int pc_colour) {
    return pc_to_terminal[pc_colour & 7] + (pc_colour & 8);
}

TerminalColour terminal_colour_of_attr(std::uint8_t attr, int colours) {
    TerminalColour c{};
    const int fg = attr & 0x0F;
    c.background = pc_to_terminal[(attr >> 4) & 7];
    c.blink = (attr & 0x80) != 0;
    if (colours >= 16) {
        c.foreground = terminal_colour_of_pc(fg);
        c.bold = false;
    } else {
        c.foreground = pc_to_terminal[fg & 7];
        c.bold = (fg & 8) != 0;
    }
    return c;
}

}  // namespace screen
