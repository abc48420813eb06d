/*
 * Checks the tables and arithmetic that join curses to the PC's conventions: characters and curses
 * keys become 16-bit PC key codes, and PC attribute bytes become terminal colours, colour pairs
 * and monochrome attributes. The tests call the conversion functions directly and start no curses
 * screen themselves. The colour tests follow the path of a cell: the depth is chosen from the
 * terminal's limits, the attribute is converted for that depth, and the result gets its pair
 * number. Each test stands alone and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "screen/curses_wrap.h"
#include "screen/keys.h"
#include "screen/terminal_colours.h"
#include "screen/terminal_keys.h"

using namespace screen;

// A PC code holds the scan code in its high byte and the character in its low byte, so 'y' is 15h
// then 79h. A character typed without a scan code keeps a zero high byte, and 0 as a whole means
// that no PC key matches. Curses numbers shifted function keys after the twelve plain ones, which
// makes KEY_F(13) Shift-F1.
TEST(TerminalKeys, CharactersAndCursesKeys) {
    EXPECT_EQ(pc_key_of_char('\r'), key::enter);
    EXPECT_EQ(pc_key_of_char('\n'), key::ctrl_enter);
    EXPECT_EQ(pc_key_of_char(127), key::backspace);
    EXPECT_EQ(pc_key_of_char(8), key::backspace);
    EXPECT_EQ(pc_key_of_char(1), key::ctrl('a'));
    EXPECT_EQ(pc_key_of_char('y'), 0x1579);
    EXPECT_EQ(pc_key_of_char(U'\u2591'), 0x00B0);  // typed Unicode becomes its code page byte
    EXPECT_EQ(pc_alt_key_of_char('x'), key::alt_x);
    EXPECT_EQ(pc_alt_key_of_char('['), 0);
    EXPECT_EQ(pc_key_of_curses_key(KEY_F(1)), key::f1);
    EXPECT_EQ(pc_key_of_curses_key(KEY_F(10)), key::f10);
    EXPECT_EQ(pc_key_of_curses_key(KEY_F(12)), key::f12);
    EXPECT_EQ(pc_key_of_curses_key(KEY_F(13)), key::shift_f(1));
    EXPECT_EQ(pc_key_of_curses_key(KEY_NPAGE), key::pgdn);
    EXPECT_EQ(pc_key_of_curses_key(KEY_BTAB), key::shift_tab);
    EXPECT_EQ(pc_key_of_curses_key(KEY_MOUSE), 0);
}

TEST(TerminalColours, PcOrderBecomesTerminalOrder) {
    // 1Bh: bright cyan on blue; 4Eh: yellow on red; 9Fh: blinking white on blue.
    auto c = terminal_colour_of_attr(0x1B, ColourDepth::sixteen);
    // PC colours keep blue in bit 0 and red in bit 2, terminal colours the reverse. Foreground Bh
    // is bright (8) plus 3, and 3 becomes 6, giving 14; background 1 becomes 4.
    EXPECT_EQ(c.foreground, 14);
    EXPECT_EQ(c.background, 4);
    c = terminal_colour_of_attr(0x4E, ColourDepth::sixteen);
    EXPECT_EQ(c.foreground, 11);
    EXPECT_EQ(c.background, 1);
    c = terminal_colour_of_attr(0x9F, ColourDepth::sixteen);
    EXPECT_EQ(c.foreground, 15);
    // The top bit of 9Fh is blink, not a bright background, so only 1 is left to convert.
    EXPECT_EQ(c.background, 4);
    EXPECT_TRUE(c.blink);
    // An 8-colour terminal shows bright as bold.
    c = terminal_colour_of_attr(0x1B, ColourDepth::eight);
    EXPECT_EQ(c.foreground, 6);
    EXPECT_TRUE(c.bold);
}

TEST(TerminalColours, DepthFromTheTerminalsColoursAndPairs) {
    const struct {
        int colours, pairs;
        ColourDepth depth;
    } cases[] = {
        {256, 65536, ColourDepth::sixteen}, {16, 256, ColourDepth::sixteen}, {16, 129, ColourDepth::sixteen},
        {16, 128, ColourDepth::eight},      {16, 64, ColourDepth::eight},    {8, 64, ColourDepth::eight},
        {8, 63, ColourDepth::none},         {8, 8, ColourDepth::none},       {-1, -1, ColourDepth::none},
        {0, 0, ColourDepth::none},
    };
    // The rows sit on both sides of each limit: 129 pairs are needed for sixteen colours and 64
    // for eight.
    for (const auto& c : cases) {
        EXPECT_EQ(colour_depth_of(c.colours, c.pairs), c.depth) << c.colours << " colours, " << c.pairs << " pairs";
    }
}

TEST(TerminalColours, EveryCombinationHasAPairOfItsOwnWithinTheTerminalsPairs) {
    for (const ColourDepth depth : {ColourDepth::eight, ColourDepth::sixteen}) {
        std::set<int> pairs;
        std::set<std::pair<int, int>> combinations;
        // Stopping below 80h leaves out the blink bit, which is no part of a colour pair.
        for (int attr = 0; attr < 0x80; ++attr) {
            const TerminalColour c = terminal_colour_of_attr(static_cast<std::uint8_t>(attr), depth);
            const int pair = colour_pair_of(c, depth);
            EXPECT_GE(pair, 0);
            EXPECT_LE(pair, highest_colour_pair(depth));
            // At eight colours 13h and 1Bh both give 6 on 4 and differ only in bold, so they share
            // a pair; only a new combination must bring a new number.
            if (combinations.insert({c.foreground, c.background}).second) {
                EXPECT_TRUE(pairs.insert(pair).second) << "pair " << pair << " taken twice";
            }
        }
        // Eight backgrounds times 8 or 16 foregrounds.
        EXPECT_EQ(pairs.size(), depth == ColourDepth::eight ? 64u : 128u);
    }
    // Pair 0, whose colours are assumed rather than made, is what a cleared
    // screen and the too-small message show: light grey on black.
    EXPECT_EQ(colour_pair_of(terminal_colour_of_attr(0x07, ColourDepth::eight), ColourDepth::eight), 0);
}

// A mark shows only where the colours cannot tell the cell apart: on a
// terminal without colours, or on a screen the program mapped itself.
TEST(TerminalColours, AMarkIsUnderlinedOnlyOnAMonochromeScreen) {
    const struct {
        ColourDepth depth;
        bool monochrome_screen;
        bool underlined;
    } cases[] = {
        {ColourDepth::none, false, true},     {ColourDepth::none, true, true},
        {ColourDepth::eight, true, true},     {ColourDepth::sixteen, true, true},
        {ColourDepth::eight, false, false},   {ColourDepth::sixteen, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.depth) * 2 + c.monochrome_screen);
        const TerminalColour marked = terminal_colour_of_cell(Cell{'S', 0x0F, true}, c.depth, c.monochrome_screen);
        EXPECT_EQ(marked.underline, c.underlined);
        // Nothing else of the cell changes with its mark.
        const TerminalColour plain = terminal_colour_of_cell(Cell{'S', 0x0F}, c.depth, c.monochrome_screen);
        EXPECT_FALSE(plain.underline);
        EXPECT_EQ(marked.foreground, plain.foreground);
        EXPECT_EQ(marked.background, plain.background);
        EXPECT_EQ(marked.bold, plain.bold);
        EXPECT_EQ(marked.reverse, plain.reverse);
    }
}

// In these rows reverse follows bit 20h of the attribute, the green of the background: 2Ah and 60h
// are reversed, 47h and 5Fh are not. Bold follows 08h and blink 80h.
TEST(TerminalColours, WithoutColoursTheMonochromeMapping) {
    const struct {
        std::uint8_t attr;
        bool reverse, bold, blink;
    } cases[] = {
        {0x07, false, false, false}, {0x1B, false, true, false}, {0x47, false, false, false},
        {0x5F, false, true, false},  {0x2A, true, true, false},  {0x31, true, false, false},
        {0x3C, true, true, false},   {0x60, true, false, false}, {0x70, true, false, false},
        {0xF0, true, false, true},   {0x8F, false, true, true},
    };
    for (const auto& c : cases) {
        const TerminalColour m = terminal_colour_of_attr(c.attr, ColourDepth::none);
        // Without the cast to int the stream would print the attribute as a character.
        EXPECT_EQ(m.reverse, c.reverse) << std::hex << int(c.attr);
        EXPECT_EQ(m.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(m.blink, c.blink) << std::hex << int(c.attr);
    }
}
