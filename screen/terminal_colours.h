#pragma once
// PC text attributes in terms of a terminal's colours. The PC numbers its
// eight colours blue-green-red (1 blue, 4 red); terminals number them
// red-green-blue (1 red, 4 blue), so every colour goes through one table.
#include <cstdint>

#include "screen/text_screen.h"

namespace screen {

// How a terminal can show the PC's colours.
enum class ColourDepth {
    none,     // no colours, or too few pairs for all 64 fore- and backgrounds
    eight,    // 8 colours in 64 pairs: bright foregrounds are shown bold
    sixteen,  // 16 colours or more and a pair for every attribute
};

ColourDepth colour_depth_of(int colours, int pairs);

struct TerminalColour {
    int foreground = 0;  // terminal colour 0-15 (0-7 when the terminal has 8)
    int background = 0;  // terminal colour 0-7
    bool bold = false;   // a bright foreground the terminal cannot show, or
                         // the intensity of the monochrome mapping
    bool blink = false;
    bool reverse = false;  // monochrome only: black on light grey
    bool underline = false;  // a marked cell on a monochrome screen
};

int terminal_colour_of_pc(int pc_colour);

// Without colours the attribute goes through the monochrome mapping: a
// background of green, cyan, brown or grey is black on light grey (reverse
// video), any other is white on black; blink and intensity stay.
TerminalColour terminal_colour_of_attr(std::uint8_t attr, ColourDepth depth);

// A cell as the terminal shows it. Where the screen is monochrome (a
// terminal without colours, or attributes the program mapped itself), a
// quick-select letter or a cross-reference has the attribute of the text
// around it, so its mark shows as underline; with colours it needs none.
TerminalColour terminal_colour_of_cell(const Cell& cell, ColourDepth depth, bool monochrome_screen);

// The colour pair that shows `colour`, one for each fore- and background
// the depth has. With eight colours the 64 combinations need all 64 pairs
// a terminal has, pair 0 included: pair 0 is light grey on black, so
// `pair_zero_foreground` on `pair_zero_background` must be assumed for it.
int colour_pair_of(const TerminalColour& colour, ColourDepth depth);
inline constexpr int pair_zero_foreground = 7;
inline constexpr int pair_zero_background = 0;
// The highest pair number colour_pair_of gives.
int highest_colour_pair(ColourDepth depth);

}  // namespace screen
