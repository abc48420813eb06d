/*
 * Checks the character and key tables, the cell buffer and the scripted display without needing a
 * terminal. The table tests compare conversions with fixed values and then go there and back. The
 * buffer tests write to a TextScreen at and past its edges and read the cells back. The last test
 * presents a screen and then runs the key script dry.
 */
#include <gtest/gtest.h>

#include "screen/cp437.h"
#include "screen/headless_display.h"
#include "screen/keys.h"
#include "screen/text_screen.h"

using namespace screen;

TEST(Cp437, BoxAndShadeCharacters) {
    struct Case {
        std::uint8_t byte;
        char32_t unicode;
    } cases[] = {
        {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'},
        {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xC4, U'\u2500'},
        {0xC8, U'\u255A'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'},
        {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0x00, U' '},      {0x01, U'\u263A'},
        {0x7F, U'\u2302'}, {0x41, U'A'},      {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.byte), c.unicode) << std::hex << int(c.byte);
    }
}

TEST(Cp437, EveryByteHasItsOwnCharacterAndMapsBack) {
    // Byte 0 is left out because it converts to a space, as 0x20 does, so it cannot map back to
    // itself.
    for (int b = 1; b < 256; ++b) {
        const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(b));
        EXPECT_EQ(unicode_to_cp437(u), b) << std::hex << b;
    }
    EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
}

TEST(Keys, PcCodes) {
    // The high byte is the key's scan code and the low byte its character: a, A and Ctrl-A share
    // 0x1E and differ in 0x61, 0x41 and 0x01.
    EXPECT_EQ(key::of_char('a'), 0x1E61);
    EXPECT_EQ(key::of_char('A'), 0x1E41);
    EXPECT_EQ(key::of_char('q'), 0x1071);
    EXPECT_EQ(key::of_char('1'), 0x0231);
    EXPECT_EQ(key::of_char('\r'), key::enter);
    EXPECT_EQ(key::of_char(' '), 0x3920);
    EXPECT_EQ(key::alt('x'), key::alt_x);
    EXPECT_EQ(key::alt('X'), key::alt_x);
    EXPECT_EQ(key::ctrl('a'), 0x1E01);
    EXPECT_EQ(key::ctrl('z'), 0x2C1A);
    EXPECT_EQ(key::of_char('\x03'), 0x2E03);
}

TEST(TextScreen, WritesOutsideAreDroppedAndTextReadsBack) {
    TextScreen s;
    // Columns 78 and 79 take a and b; c would land on column 80 and is dropped.
    s.put_text(24, 78, "abc", 0x1B);
    EXPECT_EQ(s.text(24, 78, 2), "ab");
    EXPECT_EQ(s.at(24, 79).attr, 0x1B);
    s.put(-1, 0, 'x', 0x07);
    s.put(0, 80, 'x', 0x07);
    EXPECT_EQ(s.row_text(0), std::string(80, ' '));
}

// A mark belongs to what was drawn with it: anything drawn over the cell,
// its attribute alone too, takes it away.
TEST(TextScreen, EveryWriteToAMarkedCellClearsItsMark) {
    // put_text starts at column 2, so its second character is the one that hits the marked cell.
    const struct {
        const char* what;
        void (*write)(TextScreen&);
    } writes[] = {
        {"put", [](TextScreen& s) { s.put(2, 3, 'x', 0x1E); }},
        {"put_text", [](TextScreen& s) { s.put_text(2, 2, "ab", 0x1E); }},
        {"set_attr", [](TextScreen& s) { s.set_attr(2, 3, 0x1B); }},
        {"fill", [](TextScreen& s) { s.fill(' ', 0x07); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        TextScreen s;
        s.put(2, 3, 'S', 0x1E);
        s.mark(2, 3);
        s.mark(30, 3);  // off the screen: dropped
        // Without this the last check would also pass if mark() did nothing.
        ASSERT_TRUE(s.at(2, 3).marked);
        EXPECT_FALSE(s.at(2, 4).marked);
        w.write(s);
        EXPECT_FALSE(s.at(2, 3).marked);
    }
}

TEST(HeadlessDisplay, ScriptRunsDryWithScreenDump) {
    HeadlessDisplay d({key::f1});
    TextScreen s;
    s.put_text(3, 0, "hello", 0x07);
    d.present(s);
    EXPECT_EQ(d.read_key(), key::f1);
    try {
        // The script held a single key, so this second read has to throw.
        d.read_key();
        FAIL() << "no throw";
    } catch (const KeysExhausted& e) {
        EXPECT_NE(e.screen.find(" 3|hello"), std::string::npos);
    }
}
