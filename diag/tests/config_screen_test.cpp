// The configuration register screen on the simulated chip.
#include <gtest/gtest.h>

#include "chip_fixture.h"
#include "posix/hex_text.h"

namespace diag::testing {
namespace {

namespace key = screen::key;

using posix::hex_text;

// Drives the screen through the whole program, from the menu and back, so each test sees what a
// user would see after a series of keys.
class ConfigScreen : public ChipTest {
protected:
    // Runs "1", the keys, Esc and "q" from the menu; the screen while the
    // Esc was awaited.
    const screen::TextScreen& after(const std::vector<std::uint16_t>& keys) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Status 1 is the normal end through "q".
        EXPECT_EQ(run(keys_of({{key::of_char('1')}, keys, {key::esc, key::of_char('q')}})), 1);
        // Screens are numbered by key wait from 0. Wait 0 is the menu taking "1" and waits 1 to n
        // take the n keys, so Esc is awaited at n + 1; with no keys that is screen 1.
        return screen_at(keys.size() + 1);
    }
};

TEST_F(ConfigScreen, ShowsTheTwentyOneRegistersEachInItsWidth) {
    open_default_board();
    const screen::TextScreen& shown = after({});
    EXPECT_EQ(cells(shown, 0, 9, 26), "   Configuration Registers");
    EXPECT_EQ(cells(shown, 1, 9, 37), "R - read,  W - write, ESC - main menu");

    // Configuration space is read here in double words, which several fields share. The ID word
    // 72004B4Ch, for example, holds VID 4B4Ch in its low half and DID 7200h in its high half.
    const std::uint32_t id = chip_config(0x00), command = chip_config(0x04), class_rev = chip_config(0x08);
    const std::uint32_t misc = chip_config(0x0C), last = chip_config(0x3C);
    // Rows and columns count from 1 here, while cells() counts from 0, hence the "- 1" in each
    // comparison.
    struct Field {
        int row;  // from 1
        int column;
        const char* label;
        std::string value;
    } fields[] = {
        {4, 2, "VID    : ", hex_text(id & 0xFFFF, 4)},          {5, 2, "DID    : ", hex_text(id >> 16, 4)},
        {6, 2, "CMD    : ", hex_text(command & 0xFFFF, 4)},     {7, 2, "STS    : ", hex_text(command >> 16, 4)},
        {8, 2, "RID    : ", hex_text(class_rev & 0xFF, 2)},     {9, 2, "CLCD   : ", hex_text(class_rev >> 8, 6)},
        {10, 2, "CALN   : ", hex_text(misc & 0xFF, 2)},         {11, 2, "LAT    : ", hex_text((misc >> 8) & 0xFF, 2)},
        {12, 2, "HDR    : ", hex_text((misc >> 16) & 0xFF, 2)}, {13, 2, "BIST   : ", hex_text(misc >> 24, 2)},
        {14, 2, "BADR_0 : ", hex_text(chip_config(0x10), 8)},   {4, 30, "BADR1    : ", hex_text(chip_config(0x14), 8)},
        {5, 30, "BADR2    : ", hex_text(chip_config(0x18), 8)}, {6, 30, "BADR3    : ", hex_text(chip_config(0x1C), 8)},
        {7, 30, "BADR4    : ", hex_text(chip_config(0x20), 8)}, {8, 30, "BADR5    : ", hex_text(chip_config(0x24), 8)},
        {9, 30, "EXROM    : ", hex_text(chip_config(0x30), 8)}, {10, 30, "INTLN    : ", hex_text(last & 0xFF, 2)},
        {11, 30, "INTPIN   : ", hex_text((last >> 8) & 0xFF, 2)},
        {12, 30, "MINGNT   : ", hex_text((last >> 16) & 0xFF, 2)},
        {13, 30, "MAXLAT   : ", hex_text(last >> 24, 2)},
    };
    // Two literal values anchor the table, whose other entries are worked out from the same chip
    // the screen reads.
    EXPECT_EQ(fields[0].value, "4B4C");
    EXPECT_EQ(fields[1].value, "7200");
    for (const Field& f : fields) {
        SCOPED_TRACE(f.label);
        const std::string label = f.label;
        // On the left the nine-character label in columns 2 to 10 touches its value at 11. On the
        // right the label fills columns 30 to 40 and the value starts at 42.
        const int value_column = f.column == 2 ? 11 : 42;
        EXPECT_EQ(cells(shown, f.row - 1, f.column - 1, static_cast<int>(label.size())), label);
        // The field is ten wide, the value at its start.
        EXPECT_EQ(cells(shown, f.row - 1, value_column - 1, 10), f.value + std::string(10 - f.value.size(), ' '));
    }
    // Before any key the cursor rests on the VID label, row 4 and column 2 when counted from 1.
    EXPECT_EQ(shown.cursor_row(), 3);
    EXPECT_EQ(shown.cursor_col(), 1);
}

// The left column has eleven fields in rows 4 to 14 and the right one ten in rows 4 to 13. Up and
// Down wrap within a column. Left and Right keep the row, except that BADR_0 in row 14 has no
// neighbour and goes to MAXLAT in row 13.
TEST_F(ConfigScreen, CursorKeysMoveBetweenLabelsAndWrapRound) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        int row, column;  // from 1
    } cases[] = {
        {"VID Up to BADR_0", {key::up}, 14, 2},
        {"BADR1 Up to MAXLAT", {key::right, key::up}, 13, 30},
        {"MAXLAT Down to BADR1", {key::right, key::up, key::down}, 4, 30},
        {"BADR_0 Right to MAXLAT", {key::up, key::right}, 13, 30},
        {"BADR_0 Down to VID", {key::up, key::down}, 4, 2},
        {"Left keeps the row", {key::down, key::down, key::right, key::left}, 6, 2},
        {"Right column Up", {key::right, key::down, key::down, key::up}, 5, 30},
        // Numeric keypad 8 carries the Up scan code.
        {"keypad 8", {0x4838}, 14, 2},
        {"other keys ignored", {key::of_char('x'), key::f1, key::of_char('a')}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board for each case; every run starts with the cursor on VID again.
        open_default_board();
        const screen::TextScreen& shown = after(c.keys);
        EXPECT_EQ(shown.cursor_row(), c.row - 1);
        EXPECT_EQ(shown.cursor_col(), c.column - 1);
    }
}

TEST_F(ConfigScreen, WriteTakesTheWidthsDigitsAndShowsTheValueReadBack) {
    // "written" is what must reach the chip, while offset, shift and digits describe how the shown
    // field is cut from the register. The two differ for CLCD: eight digits go to the double word
    // at 08h, but only its upper 24 bits are shown, as six digits.
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        std::uint8_t function;
        std::uint8_t offset;
        std::uint32_t written;
        int row, value_column;  // from 1
        int digits;
        std::uint8_t read_offset;  // the double word the field is read back from
        int shift;
    } cases[] = {
        {"INTLN a", keys_of({{key::right}, std::vector<std::uint16_t>(6, key::down), typed("wa\r")}),
         machine::pci::write_config_byte, 0x3C, 0x0A, 10, 42, 2, 0x3C, 0},
        {"VID five digits", keys_of({typed("w12345\r")}), machine::pci::write_config_word, 0x00, 0x1234, 4, 11, 4, 0x00, 0},
        {"CMD Enter alone", keys_of({{key::down, key::down}, typed("w\r")}), machine::pci::write_config_word, 0x04, 0,
         6, 11, 4, 0x04, 0},
        {"CLCD whole double word", keys_of({std::vector<std::uint16_t>(5, key::down), typed("W00FF0000\r")}),
         machine::pci::write_config_dword, 0x08, 0x00FF0000, 9, 11, 6, 0x08, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_default_board();
        const screen::TextScreen& shown = after(c.keys);
        // Compares the whole list, so a second write at this width and offset would fail as much
        // as a wrong value.
        EXPECT_EQ(config_writes(c.function, c.offset), std::vector<std::uint32_t>{c.written});
        // The expected text comes from the chip after the write, not from the typed digits, so a
        // register that ignores writes must show its real value.
        const std::uint32_t read_back = chip_config(c.read_offset) >> c.shift;
        // Two digits give (1u << 8) - 1 = FFh. Eight would shift a 32-bit value by 32, which is
        // undefined, so that mask is given directly.
        const std::uint32_t mask = c.digits == 8 ? 0xFFFFFFFFu : (1u << (4 * c.digits)) - 1u;
        EXPECT_EQ(cells(shown, c.row - 1, c.value_column - 1, 10),
                  hex_text(read_back & mask, c.digits) + std::string(static_cast<std::size_t>(10 - c.digits), ' '));
    }
    // Written registers read back as written where the chip lets them.
    open_default_board();
    // Both writes happen in one run. Right and six Downs reach INTLN in row 10, and Left moves to
    // CALN in the same row. Seven Downs then pass row 14, wrap to row 4 and stop at CMD in row 6.
    after(keys_of({{key::right}, std::vector<std::uint16_t>(6, key::down), typed("wa\r"), {key::left},
                   std::vector<std::uint16_t>(7, key::down), typed("w\r")}));
    EXPECT_EQ(chip_config(0x3C) & 0xFF, 0x0Au);
    EXPECT_EQ(chip_config(0x04) & 0xFFFF, 0u);
}

TEST_F(ConfigScreen, DigitsEchoInLowerCaseAndTheFifthIsIgnored) {
    open_default_board();
    // Waiting for the ignored fifth digit and then for Enter.
    run(keys_of({{key::of_char('1')}, typed("w1A2b5\r"), {key::esc, key::of_char('q')}}));
    // Wait 0 takes "1", wait 1 takes "w" and waits 2 to 5 the four digits, so screen 6 awaits the
    // "5" and screen 7 Enter. The blanks show that nothing of the old value remains in the
    // ten-wide field.
    EXPECT_EQ(cells(screen_at(6), 3, 10, 10), "1a2b      ");
    EXPECT_EQ(screen_at(7).row_text(3), screen_at(6).row_text(3));
}

TEST_F(ConfigScreen, EscRedrawsTheMainMenuAndQClearsAndEnds) {
    open_default_board();
    // The second "1" opens the register screen again, so "Q" is pressed there and not in the menu,
    // and in upper case.
    ASSERT_EQ(run({key::of_char('1'), key::esc, key::of_char('1'), key::of_char('Q')}), 1);
    EXPECT_TRUE(screen_at(2).same_cells(screen_at(0))) << screen_at(2).dump();
    EXPECT_TRUE(display.last().same_cells(screen::TextScreen{})) << display.last().dump();
}

}  // namespace
}  // namespace diag::testing
