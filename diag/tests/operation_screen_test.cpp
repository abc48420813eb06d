// The operation register screen on the simulated chip: what it shows, the
// widths it writes with, the FIFO guards, and its two sections.
#include <gtest/gtest.h>

#include "chip_fixture.h"
#include "posix/hex_text.h"

namespace diag::testing {
namespace {

namespace key = screen::key;

// Full port addresses on the add-on side, used directly with machine->in32 and out32. The
// chip_in32 and chip_out32 helpers take register offsets on the PCI side instead.
constexpr std::uint16_t afifo = 0x320;
constexpr std::uint16_t agcsts = 0x33C;

using posix::hex_text;

// A value field (from 1) as ten characters.
std::string field(const screen::TextScreen& shown, int row, int column) {
    // Rows and columns count from 1 here and from 0 in cells(). A value starts right after its
    // label: 9 characters from column 2 lead to 11, and 10 characters from column 30 lead to 40.
    return cells(shown, row - 1, (column == 2 ? 11 : 40) - 1, 10);
}

// The value may have at most ten characters; a longer one would make the unsigned count wrap. An
// empty value gives the ten blanks of a field that shows nothing.
std::string padded(const std::string& value) { return value + std::string(10 - value.size(), ' '); }

class OperationScreen : public ChipTest {
protected:
    // Runs "2", the keys, Esc and "q" from the menu (the keys must leave the
    // cursor in the PCI-side section); the screen while Esc was awaited.
    const screen::TextScreen& after(const std::vector<std::uint16_t>& keys) {
        // Screen 0 is the menu waiting for "2", and screen n is the one shown while key n is
        // awaited. With "2" in front, Esc is key keys.size() + 1.
        EXPECT_EQ(run(keys_of({{key::of_char('2')}, keys, {key::esc, key::of_char('q')}})), 1);
        return screen_at(keys.size() + 1);
    }
    static ::testing::AssertionResult cursor_at(const screen::TextScreen& shown, int row, int column) {
        if (shown.cursor_row() == row - 1 && shown.cursor_col() == column - 1) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "cursor at " << shown.cursor_row() + 1 << ";" << shown.cursor_col() + 1;
    }
};

TEST_F(OperationScreen, EntrySetsTheFifoLanesFindsTheAddOnSideAndShowsBothSets) {
    open_default_board();
    const screen::TextScreen& shown = after({});
    const std::uint32_t base = io_base();
    // Offset 3Bh is the top byte of the register at 38h, so the byte 3Ch reads back below as
    // 3C000000h.
    EXPECT_EQ(writes_to(port(0x3B), 1), std::vector<std::uint32_t>{0x3C});
    EXPECT_EQ(chip_in32(0x38), 0x3C000000u);
    // The board's own I/O base is the value stored in OMB1. The add-on side then shows the same
    // value in AIMB1, which is how the fields below tie the two sides together.
    EXPECT_EQ(writes_to(port(0x00), 4), std::vector<std::uint32_t>{base});

    EXPECT_EQ(cells(shown, 0, 9, 27), "        Operation Registers");
    EXPECT_EQ(cells(shown, 1, 9, 37), "R - read,  W - write, ESC - main menu");
    EXPECT_EQ(cells(shown, 14, 9, 34), "        ADD-ON Operation Registers");
    struct Label {
        int row, column;
        const char* text;
    } labels[] = {
        {4, 2, "OMB1   : "},   {11, 2, "IMB4   : "},   {4, 30, "FIFO    : "},   {11, 30, "BMCSR   : "},
        {16, 2, "AIMB1  : "},  {24, 2, "MWTCR  : "},   {16, 30, "AFIFO   : "},  {23, 30, "AGCSTS  : "},
        {24, 30, "MRTCR   : "},
    };
    for (const Label& l : labels) {
        EXPECT_EQ(cells(shown, l.row - 1, l.column - 1, static_cast<int>(std::string(l.text).size())), l.text);
    }
    // OMB1 holds what the add-on check put there; the FIFOs are not read.
    EXPECT_EQ(field(shown, 4, 2), padded(hex_text(base, 8)));
    EXPECT_EQ(field(shown, 10, 30), padded("3C000000"));
    EXPECT_EQ(field(shown, 4, 30), padded(""));
    EXPECT_EQ(field(shown, 16, 30), padded(""));
    EXPECT_EQ(field(shown, 16, 2), padded(hex_text(base, 8)));  // AIMB1 is OMB1 seen from the add-on side
    EXPECT_EQ(field(shown, 11, 30), padded(hex_text(chip_in32(0x3C), 8)));
    EXPECT_TRUE(cursor_at(shown, 4, 2));
}

TEST_F(OperationScreen, BoardWithoutAddOnSideShowsOnlyThePciSideAndIgnoresF1) {
    open_board({});
    ASSERT_EQ(run({key::of_char('2'), key::f1, key::of_char('a'), key::esc, key::of_char('q')}), 1);
    // Waits 1, 2 and 3 come after "2", F1 and the refresh, so neither key may bring up the add-on
    // half or move the cursor.
    for (std::size_t wait : {1u, 2u, 3u}) {
        const std::vector<std::string> rows = screen_rows(screen_at(wait));
        for (std::size_t r = 12; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << wait << " row " << r;
        EXPECT_TRUE(cursor_at(screen_at(wait), 4, 2));
    }
    EXPECT_TRUE(screen_at(2).same_cells(screen_at(1)));
    // Without an add-on side, no 32-bit write may go to its first port either.
    EXPECT_TRUE(writes_to(0x300, 4).empty());
}

// The PCI section covers rows 4 to 11 and the add-on section rows 16 to 24. Up from the first row
// lands on the last one and Down does the reverse, without crossing into the other section; Left
// and Right change the column and keep the row.
TEST_F(OperationScreen, CursorKeysWrapWithinEachSection) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        int row, column;
    } cases[] = {
        {"PCI Up from OMB1", {key::up}, 11, 2},
        {"PCI Down from IMB4", {key::up, key::down}, 4, 2},
        {"PCI Right and Left keep the row", {key::down, key::right}, 5, 30},
        {"PCI right column wraps", {key::right, key::up}, 11, 30},
        {"F1 lands on MRTCR after the refresh", {key::f1}, 24, 30},
        {"add-on Down from row 24", {key::f1, key::down}, 16, 30},
        {"add-on Up from row 16", {key::f1, key::down, key::up}, 24, 30},
        {"add-on Left", {key::f1, key::up, key::left}, 23, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_default_board();
        // Runs the keys directly instead of through after(), because several cases end in the
        // add-on section. The screen taken is the one waiting for "Q".
        ASSERT_EQ(run(keys_of({{key::of_char('2')}, c.keys, {key::of_char('Q')}})), 1);
        EXPECT_TRUE(cursor_at(screen_at(c.keys.size() + 1), c.row, c.column));
    }
}

// Two digits are written as a byte and four as a word, each after a question about its place; five
// or eight go out as 32 bits with no question. Byte 3 of OMB2 goes to port 04h + 3 = 07h, so 12h
// reads back as 12000000h. The high word of MWAR goes to 24h + 2 = 26h, so 4000h reads back as
// 40000000h.
TEST_F(OperationScreen, WriteTakesItsWidthFromTheDigitsTyped) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        std::uint16_t offset;  // of the port written
        unsigned width;
        std::uint32_t value;
        std::uint16_t reg;  // the register's offset, its value after, and its field
        std::uint32_t after;
        int row, column;
    } cases[] = {
        {"OMB2 byte 3", keys_of({{key::down}, typed("w12\r3")}), 0x07, 1, 0x12, 0x04, 0x12000000, 5, 2},
        {"MWAR high word", keys_of({{key::right, key::down}, typed("w4000\rh")}), 0x26, 2, 0x4000, 0x24,
         0x40000000, 5, 30},
        {"MWAR low word", keys_of({{key::right, key::down}, typed("w4000\rL")}), 0x24, 2, 0x4000, 0x24,
         0x00004000, 5, 30},
        {"x ignored at the word question", keys_of({{key::right, key::down}, typed("W4000\rxH")}), 0x26, 2, 0x4000,
         0x24, 0x40000000, 5, 30},
        {"MWTCR 32 bits", keys_of({{key::right, key::down, key::down}, typed("w12345\r")}), 0x28, 4, 0x12345,
         0x28, 0x12345, 6, 30},
        {"eight digits", keys_of({{key::right, key::up}, typed("w89abcdef\r")}), 0x3C, 4, 0x89ABCDEF, 0x34, 0,
         9, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh board for each case, so that no register value or logged write is left from the
        // case before.
        open_default_board();
        const screen::TextScreen& shown = after(c.keys);
        // Comparing with a one-element list also proves that the write happened exactly once at
        // this port and width.
        EXPECT_EQ(writes_to(port(c.offset), c.width), std::vector<std::uint32_t>{c.value});
        EXPECT_EQ(chip_in32(c.reg), c.after);
        // Read back at once as 32 bits, and the question line left blank.
        EXPECT_EQ(field(shown, c.row, c.column), padded(hex_text(c.after, 8)));
        EXPECT_EQ(screen_rows(shown)[12], "");
    }
}

TEST_F(OperationScreen, MbefTakesFiveDigitsWithoutAQuestion) {
    open_default_board();
    // Right goes to FIFO on row 4, the first Up wraps to row 11, and two more reach MBEF on row 9.
    const std::vector<std::uint16_t> keys = keys_of({{key::right, key::up, key::up, key::up}, typed("w12345\r")});
    const screen::TextScreen& shown = after(keys);
    EXPECT_EQ(writes_to(port(0x34), 4), std::vector<std::uint32_t>{0x12345});
    // Looks at the question line at each wait, since a question that came and went would not show
    // on the last screen.
    for (std::size_t wait = 1; wait <= keys.size() + 1; ++wait) EXPECT_EQ(screen_rows(screen_at(wait))[12], "");
    // MBEF is read-only: it shows the flags as they are.
    EXPECT_EQ(field(shown, 9, 30), padded(hex_text(chip_in32(0x34), 8)));
}

TEST_F(OperationScreen, QuestionsWaitForTheirAnswersAndEnterAloneWritesAZeroByte) {
    open_default_board();
    // OMB1, Enter alone, "9" ignored, byte 1.
    ASSERT_EQ(run(keys_of({{key::of_char('2')}, typed("w\r91"), {key::esc, key::of_char('q')}})), 1);
    // Keys count from 0 with "2", so screen 3 follows Enter and waits for "9", and screen 4 waits
    // for "1".
    EXPECT_EQ(cells(screen_at(3), 12, 9, 21), "Which byte? (0,1,2,3)");
    EXPECT_TRUE(cursor_at(screen_at(3), 13, 31));
    // A wrong answer blanks the prompt and puts the cursor back on the register, yet the question
    // is still open: the "1" that follows is taken as the byte number.
    EXPECT_EQ(screen_rows(screen_at(4))[12], "");
    EXPECT_TRUE(cursor_at(screen_at(4), 4, 2));
    EXPECT_EQ(writes_to(port(0x01), 1), std::vector<std::uint32_t>{0});
    // Entry left the I/O base in OMB1; only its byte 1 is cleared, and the other three keep their
    // values.
    EXPECT_EQ(chip_in32(0x00), io_base() & ~0xFF00u);

    // At the word question "x" only blanks the prompt.
    open_default_board();
    ASSERT_EQ(run(keys_of({{key::of_char('2'), key::right, key::down}, typed("w4000\rxh"),
                           {key::esc, key::of_char('q')}})), 1);
    EXPECT_EQ(cells(screen_at(9), 12, 9, 17), "Which word? (H/L)");
    EXPECT_EQ(screen_rows(screen_at(10))[12], "");
    // The "h" is taken as the answer although the prompt is gone, and the word goes out once.
    EXPECT_TRUE(writes_to(port(0x26), 2).size() == 1);
}

// Each section writes into one FIFO and reads from the other. A case fills the one its section
// writes into, so a write finds it full while a read finds the opposite one empty.
TEST_F(OperationScreen, FifoGuardsRefuseWithTheirMessages) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> to_fifo;
        char command;
        bool fill_pci_to_addon;  // else the add-on-to-PCI FIFO
        const char* message;
    } cases[] = {
        {"read of an empty FIFO", {key::right}, 'r', true, "Cannot read, FIFO is empty"},
        {"write to a full FIFO", {key::right}, 'w', true, "FIFO is full"},
        {"read of an empty AFIFO", {key::f1, key::down}, 'R', false, "Cannot read, FIFO is empty"},
        {"write to a full AFIFO", {key::f1, key::down}, 'W', false, "FIFO is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_default_board();
        // Eight double words fill a FIFO; the other stays empty.
        for (std::uint32_t i = 1; i <= 8; ++i) {
            if (c.fill_pci_to_addon) {
                chip_out32(0x20, 0x11111111 * i);
            } else {
                machine->out32(afifo, 0x11111111 * i);
            }
        }
        // The space answers "press any key" and "Q" ends the run. The message is therefore on the
        // screen at size - 2, and the screen after it is cleared at size - 1.
        const std::vector<std::uint16_t> keys =
            keys_of({{key::of_char('2')}, c.to_fifo, {key::of_char(c.command), key::space, key::of_char('Q')}});
        ASSERT_EQ(run(keys), 1);
        const screen::TextScreen& asking = screen_at(keys.size() - 2);
        const std::string message = c.message;
        // The message is compared with its padding to 27 characters, so that leftovers of a longer
        // text would be noticed.
        EXPECT_EQ(cells(asking, 3, 52, 27), message + std::string(27 - message.size(), ' '));
        EXPECT_EQ(cells(asking, 4, 52, 25), "press any key..." + std::string(9, ' '));
        const screen::TextScreen& back = screen_at(keys.size() - 1);
        EXPECT_EQ(cells(back, 3, 52, 27), std::string(27, ' '));
        EXPECT_EQ(cells(back, 4, 52, 25), std::string(25, ' '));
        // One key leads to FIFO on row 4; the two keys F1 and Down lead to AFIFO on row 16.
        const int fifo_row = c.to_fifo.size() == 1 ? 4 : 16;
        EXPECT_EQ(field(back, fifo_row, 30), padded(""));
        EXPECT_TRUE(cursor_at(back, fifo_row, 30));
        // The full FIFO still holds its eight double words in order.
        for (std::uint32_t i = 1; i <= 8; ++i) {
            // Read from the far end of the filled FIFO. The distinct values show that the refused
            // command neither took a double word out nor added or reordered one.
            EXPECT_EQ(c.fill_pci_to_addon ? machine->in32(afifo) : chip_in32(0x20), 0x11111111 * i);
        }
    }
}

TEST_F(OperationScreen, FifoWriteIsNotReadBack) {
    open_default_board();
    // Something waits in each direction: a read-back would take it out.
    machine->out32(afifo, 0xA1A1A1A1);
    chip_out32(0x20, 0xB2B2B2B2);
    // The closing F1 returns to the PCI section, as after() requires.
    const screen::TextScreen& shown =
        after(keys_of({{key::right}, typed("w12345678\r"), {key::f1, key::down}, typed("w87654321\r"), {key::f1}}));
    EXPECT_EQ(field(shown, 4, 30), padded("12345678"));
    EXPECT_EQ(field(shown, 16, 30), padded("87654321"));
    // The value waiting from before must come out first and the typed one second. Had the screen
    // read FIFO back after its write, A1A1A1A1h would already be gone and 87654321h would come
    // first.
    EXPECT_EQ(chip_in32(0x20), 0xA1A1A1A1u);
    EXPECT_EQ(chip_in32(0x20), 0x87654321u);
    EXPECT_EQ(machine->in32(afifo), 0xB2B2B2B2u);
    EXPECT_EQ(machine->in32(afifo), 0x12345678u);
}

TEST_F(OperationScreen, RefreshNeverReadsAFifo) {
    open_default_board();
    machine->out32(afifo, 0xA1A1A1A1);
    machine->out32(afifo, 0xA2A2A2A2);
    chip_out32(0x20, 0xB1B1B1B1);
    // Refreshes once from each section, with both letter cases of the key, and ends back on the
    // PCI side.
    after({key::of_char('a'), key::f1, key::of_char('A'), key::f1});
    // Has to come before the reads below, which empty the FIFOs themselves.
    EXPECT_EQ(chip_in32(0x3C) & 0x24u, 0u);  // neither FIFO empty
    EXPECT_EQ(chip_in32(0x20), 0xA1A1A1A1u);
    EXPECT_EQ(chip_in32(0x20), 0xA2A2A2A2u);
    EXPECT_EQ(machine->in32(afifo), 0xB1B1B1B1u);
    EXPECT_EQ(machine->in32(agcsts) & (1u << 13), 1u << 13);
}

TEST_F(OperationScreen, AddOnCursorIsTheAddOnCellLastUsed) {
    open_default_board();
    // Counting from 0, screen_at(n) is what was shown before key n was taken. For example, key 3
    // is the first F1, so its landing place on MRTCR is seen at screen 4, and the move back to
    // OMB3 by key 7 at screen 8.
    const std::vector<std::uint16_t> keys = {
        key::of_char('2'), key::down, key::down,     // PCI side at OMB3
        key::f1, key::up, key::of_char('r'),         // add-on AGCSTS read
        key::down, key::f1,                          // moved, not used: back to OMB3
        key::f1, key::f1,                            // at AGCSTS again, back
        key::f1, key::of_char('a'), key::f1,         // a refresh ends on MRTCR, out of sight
        key::f1, key::esc,                           // Esc there: the main menu
        key::of_char('2'), key::f1, key::of_char('Q'),  // a new visit starts on MRTCR
    };
    ASSERT_EQ(run(keys), 1);
    EXPECT_TRUE(cursor_at(screen_at(4), 24, 30));
    EXPECT_TRUE(cursor_at(screen_at(8), 6, 2));
    // Down had moved the cursor to row 24, but the read on row 23 was the last use, so F1 comes
    // back to AGCSTS.
    EXPECT_TRUE(cursor_at(screen_at(9), 23, 30));
    EXPECT_TRUE(cursor_at(screen_at(10), 6, 2));
    EXPECT_TRUE(cursor_at(screen_at(12), 23, 30));  // a refresh keeps the cursor where it is
    // The refresh left the cursor on AGCSTS but counts as a use of MRTCR, which shows only after
    // leaving the section and coming back.
    EXPECT_TRUE(cursor_at(screen_at(14), 24, 30));
    EXPECT_TRUE(screen_at(15).same_cells(screen_at(0))) << screen_at(15).dump();
    // Going through the menu forgets the cell last used, so the new visit starts on row 24 again.
    EXPECT_TRUE(cursor_at(screen_at(17), 24, 30));
    // "Q" on the add-on side leaves the screen as it was.
    EXPECT_TRUE(display.last().same_cells(screen_at(17)));
}

TEST_F(OperationScreen, QOnThePciSideClearsTheScreen) {
    open_default_board();
    ASSERT_EQ(run({key::of_char('2'), key::of_char('q')}), 1);
    // The final screen equals a newly made one, unlike "Q" on the add-on side, which leaves the
    // registers showing.
    EXPECT_TRUE(display.last().same_cells(screen::TextScreen{}));
}

}  // namespace
}  // namespace diag::testing
