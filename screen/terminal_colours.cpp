/*
 * Turns PC attribute bytes into terminal colours and numbers the colour pairs that show them. The
 * depth is chosen first, and the same one must go to each later call, since it decides both the
 * range of the foreground and the pair formula. No state is kept here.
 */
#include "screen/terminal_colours.h"

namespace screen {

namespace {
// Swaps bits 0 and 2 and leaves bit 1 alone: 1 becomes 4 and 6 becomes 3, while 0, 2, 5 and 7
// stay.
constexpr int pc_to_terminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}

ColourDepth colour_depth_of(int colours, int pairs) {
    // Pairs count from 0, so the highest one used must be below `pairs`: sixteen needs 129 of
    // them, eight needs 64.
    if (colours >= 16 && pairs > highest_colour_pair(ColourDepth::sixteen)) return ColourDepth::sixteen;
    if (colours >= 8 && pairs > highest_colour_pair(ColourDepth::eight)) return ColourDepth::eight;
    return ColourDepth::none;
}

int terminal_colour_of_pc(int pc_colour) {
    return pc_to_terminal[pc_colour & 7] + (pc_colour & 8);
}

TerminalColour terminal_colour_of_attr(std::uint8_t attr, ColourDepth depth) {
    TerminalColour c;
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 7;
    c.blink = (attr & 0x80) != 0;
    switch (depth) {
        case ColourDepth::sixteen:
            c.foreground = terminal_colour_of_pc(fg);
            c.background = pc_to_terminal[bg];
            break;
        case ColourDepth::eight:
            // The intensity bit has no place in a colour below 8, so it moves to bold: 0x1E
            // becomes bold 3 on 4.
            c.foreground = pc_to_terminal[fg & 7];
            c.background = pc_to_terminal[bg];
            c.bold = (fg & 8) != 0;
            break;
        case ColourDepth::none:
            c.reverse = bg == 2 || bg == 3 || bg == 6 || bg == 7;
            c.foreground = c.reverse ? 0 : 7;
            c.background = c.reverse ? 7 : 0;
            c.bold = (fg & 8) != 0;
            break;
    }
    return c;
}

TerminalColour terminal_colour_of_cell(const Cell& cell, ColourDepth depth, bool monochrome_screen) {
    TerminalColour c = terminal_colour_of_attr(cell.attr, depth);
    c.underline = cell.marked && (depth == ColourDepth::none || monochrome_screen);
    return c;
}

int colour_pair_of(const TerminalColour& colour, ColourDepth depth) {
    switch (depth) {
        // Starts at 1 to leave pair 0 alone: foreground 11 on background 4 is 1 + 88 + 4 = 93.
        case ColourDepth::sixteen: return 1 + colour.foreground * 8 + colour.background;
        // One combination lands on 0, every other one on 1-63.
        case ColourDepth::eight: return (colour.foreground ^ pair_zero_foreground) * 8 + (colour.background ^ pair_zero_background);
        case ColourDepth::none: break;
    }
    return 0;
}

int highest_colour_pair(ColourDepth depth) {
    switch (depth) {
        case ColourDepth::sixteen: return 1 + 15 * 8 + 7;
        case ColourDepth::eight: return 63;
        case ColourDepth::none: break;
    }
    return 0;
}

}  // namespace screen
