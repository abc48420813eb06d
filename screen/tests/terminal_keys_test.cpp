#include <gtest/gtest.h>

#include "screen/curses_wrap.h"
#include "screen/keys.h"
#include "screen/terminal_colours.h"
#include "screen/terminal_keys.h"

using namespace screen;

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
    auto c = terminal_colour_of_attr(0x1B, 16);
    EXPECT_EQ(c.foreground, 14);
    EXPECT_EQ(c.background, 4);
    c = terminal_colour_of_attr(0x4E, 16);
    EXPECT_EQ(c.foreground, 11);
    EXPECT_EQ(c.background, 1);
    c = terminal_colour_of_attr(0x9F, 16);
    EXPECT_EQ(c.foreground, 15);
    EXPECT_EQ(c.background, 4);
    EXPECT_TRUE(c.blink);
    // An 8-colour terminal shows bright as bold.
    c = terminal_colour_of_attr(0x1B, 8);
    EXPECT_EQ(c.foreground, 6);
    EXPECT_TRUE(c.bold);
}
