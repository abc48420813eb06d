// The real terminal back end on a pseudo-terminal: what a person sees and
// what the program receives when keys are pressed.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "testing/pty_terminal.h"
#include "screen/cp437.h"
#include "screen/keys.h"

using test_support::PtyTerminal;
namespace key = screen::key;

namespace {

PtyTerminal::Options demo(int rows = 25, int columns = 80) {
    PtyTerminal::Options o;
    o.argv = {SCREEN_DEMO_PATH};
    o.rows = rows;
    o.columns = columns;
    return o;
}

// The demo's screen has arrived in full: its lowest row is drawn, and the
// cursor, placed after every cell, stands after "Key: ".
bool wait_for_demo_screen(PtyTerminal& t) {
    return t.wait_for([&] {
        return t.shows_at(22, 0, "Press keys. q ends, x ends through ProgramExit.") && t.shows_at(20, 0, "Key: none") &&
               t.cursor_row() == 20 && t.cursor_col() == 5;
    });
}

bool restored(const PtyTerminal& t) {
    const termios m = t.modes();
    return !t.alternate_screen() && t.cursor_visible() && (m.c_lflag & ICANON) && (m.c_lflag & ECHO);
}

}  // namespace

TEST(Terminal, CodePage437CharactersAppearAsUnicode) {
    PtyTerminal t(demo());
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
    // Character i of the code page sits at row 2 + i / 32, column 4 + i % 32,
    // drawn even though the environment's locale is plain C.
    for (int i = 1; i < 256; ++i) {
        EXPECT_EQ(t.char_at(2 + i / 32, 4 + i % 32), screen::cp437_to_unicode(static_cast<std::uint8_t>(i)))
            << "character " << std::hex << i;
    }
    EXPECT_EQ(t.char_at(2 + 0xB0 / 32, 4 + 0xB0 % 32), U'\u2591');
    EXPECT_EQ(t.char_at(2 + 0xC9 / 32, 4 + 0xC9 % 32), U'\u2554');
    EXPECT_EQ(t.row_text(13).substr(0, 4 + 4 * 3), "    \u2554\u2550\u2550\u2557");
    EXPECT_EQ(t.row_text(15).substr(0, 4 + 4 * 3), "    \u255A\u2550\u2550\u255D");
}

TEST(Terminal, PcAttributesBecomeTerminalColours) {
    PtyTerminal t(demo());
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
    const auto cyan_on_blue = t.colour_at(11, 4);  // 1Bh
    EXPECT_EQ(cyan_on_blue.foreground, 14);
    EXPECT_EQ(cyan_on_blue.background, 4);
    const auto white_on_magenta = t.colour_at(11, 20);  // 5Fh
    EXPECT_EQ(white_on_magenta.foreground, 15);
    EXPECT_EQ(white_on_magenta.background, 5);
    const auto blinking_yellow = t.colour_at(11, 36);  // 8Eh
    EXPECT_EQ(blinking_yellow.foreground, 11);
    EXPECT_EQ(blinking_yellow.background, 0);
    EXPECT_TRUE(blinking_yellow.blink);
    const auto plain = t.colour_at(20, 0);  // 07h
    EXPECT_EQ(plain.foreground, 7);
    EXPECT_EQ(plain.background, 0);
}

TEST(Terminal, KeysArriveAsPcCodes) {
    PtyTerminal t(demo());
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
    const std::uint16_t keys[] = {key::f1,   key::f5,    key::f10,  key::alt_x, key::up,    key::down,
                                  key::left, key::right, key::home, key::end,   key::pgup,  key::pgdn,
                                  key::enter, key::ctrl_enter, key::tab, key::backspace, key::esc,
                                  key::of_char('a'), key::of_char('Z'), key::ctrl('c')};
    for (std::uint16_t k : keys) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "Key: %04X", k);
        t.send_key(k);
        EXPECT_TRUE(t.wait_for_text(expected, std::chrono::seconds(5))) << expected << "\n" << t.row_text(20);
    }
    // The other form of the cursor keys arrives the same way.
    t.send("\033[A");
    EXPECT_TRUE(t.wait_for_text("Key: 4800"));
}

TEST(Terminal, SmallTerminalGetsAMessageAndAWait) {
    PtyTerminal t(demo(20, 60));
    // The message's last line, whole: the resize below then comes while the
    // program settles into its wait, where it must not be missed.
    ASSERT_TRUE(t.wait_for_text_at(3, 0, "Enlarge it to go on, or press Ctrl-C to end.")) << t.screen_text();
    EXPECT_TRUE(t.contains("at least 80 columns and 25 rows"));
    EXPECT_TRUE(t.contains("it has 60 columns and 20 rows."));
    EXPECT_FALSE(t.contains("Key: none"));
    t.resize(25, 80);
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
    EXPECT_FALSE(t.contains("too small"));
}

TEST(Terminal, RestoredAfterNormalEnd) {
    PtyTerminal t(demo());
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
    EXPECT_TRUE(t.alternate_screen());
    t.send("q");
    const auto r = t.wait_exit();
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(restored(t));
}

TEST(Terminal, RestoredAfterProgramExit) {
    PtyTerminal t(demo());
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
    t.send("x");
    const auto r = t.wait_exit();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 7);
    EXPECT_TRUE(restored(t));
}

TEST(Terminal, RestoredAfterSigterm) {
    PtyTerminal t(demo());
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
    EXPECT_FALSE(restored(t));
    t.signal(SIGTERM);
    const auto r = t.wait_exit();
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_TRUE(restored(t));
}

// Each resize while the message stands is taken at once, wherever in its
// wait the program is when the signal comes: a resize right after the
// message was drawn used to go unseen until a key was pressed.
TEST(Terminal, SmallTerminalMessageFollowsEveryResize) {
    PtyTerminal t(demo(20, 60));
    ASSERT_TRUE(t.wait_for_text_at(3, 0, "Enlarge it to go on, or press Ctrl-C to end.")) << t.screen_text();
    for (int i = 0; i < 300; ++i) {
        const int columns = 40 + i % 30;
        t.resize(20, columns);
        const std::string expected = "it has " + std::to_string(columns) + " columns and 20 rows.";
        ASSERT_TRUE(t.wait_for_text_at(2, 0, expected, std::chrono::seconds(3))) << "resize " << i << "\n"
                                                                                  << t.screen_text();
    }
    t.resize(25, 80);
    ASSERT_TRUE(wait_for_demo_screen(t)) << t.screen_text();
}
