// Start-up: the frame as drawn, the memory check and the content block, and
// what ends the program before the main menu.
#include <gtest/gtest.h>

#include <string>

#include "builder/screen_frame.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/video.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

constexpr std::uint8_t shade = 0xB0;

// Every cell of a rectangle holds the shade character in the background's
// colours, the shadow's columns and row taken out.
::testing::AssertionResult shaded(const screen::TextScreen& s, int top, int left, int bottom, int right,
                                  std::uint8_t attr) {
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (s.at(r, c).ch != shade || s.at(r, c).attr != attr) {
                return ::testing::AssertionFailure() << "cell " << r << "," << c << "\n" << s.dump();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The border of a single-line box and its attribute.
::testing::AssertionResult single_box(const screen::TextScreen& s, int top, int left, int bottom, int right,
                                      std::uint8_t attr) {
    const auto at = [&](int r, int c, std::uint8_t ch) { return s.at(r, c) == screen::Cell{ch, attr}; };
    bool ok = at(top, left, 0xDA) && at(top, right, 0xBF) && at(bottom, left, 0xC0) && at(bottom, right, 0xD9);
    for (int c = left + 1; c < right; ++c) ok = ok && at(bottom, c, 0xC4);
    for (int r = top + 1; r < bottom; ++r) ok = ok && at(r, left, 0xB3) && at(r, right, 0xB3);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "box " << top << "," << left << "-" << bottom << "," << right << "\n"
                                         << s.dump();
}

// The shadow: two columns right of the window and the row below it in 07h.
::testing::AssertionResult shadow_of(const screen::TextScreen& s, int top, int left, int bottom, int right) {
    for (int r = top + 1; r <= bottom + 1; ++r) {
        if (auto ok = attrs_are(s, r, right + 1, 2, 0x07); !ok) return ok;
    }
    return attrs_are(s, bottom + 1, left + 2, right - left + 1, 0x07);
}

class Startup : public ProgramTest {};

TEST_F(Startup, FrameCellForCell) {
    keys({key::esc});
    ASSERT_EQ(run_promkit(), 0);
    const screen::TextScreen& s = wait_screen(0);

    // Background: shade on light red over cyan wherever nothing lies on it.
    EXPECT_TRUE(shaded(s, 0, 0, 0, 79, 0x3C));
    EXPECT_TRUE(shaded(s, 1, 0, 7, 11, 0x3C));
    EXPECT_TRUE(shaded(s, 7, 0, 7, 79, 0x3C));
    EXPECT_TRUE(shaded(s, 8, 0, 23, 19, 0x3C));
    EXPECT_TRUE(shaded(s, 8, 63, 23, 79, 0x3C));

    // Status line.
    std::string status(80, static_cast<char>(shade));
    status.replace(1, 9, "[F1]=Help");
    status.replace(17, program_title.size(), program_title);
    status.replace(67, 12, "[Alt-X]=Quit");
    EXPECT_EQ(s.row_text(24), status);
    EXPECT_TRUE(attrs_are(s, 24, 0, 80, 0x47));

    // Welcome window with its shadow.
    EXPECT_TRUE(single_box(s, 1, 12, 5, 67, 0x5C));
    EXPECT_EQ(s.text(1, 13, 54), std::string(54, '\xC4'));
    EXPECT_EQ(s.text(2, 13, 54), std::string(12, ' ') + "Welcome to the Keldmont Corp's" + std::string(12, ' '));
    EXPECT_EQ(s.text(3, 13, 54), std::string(10, ' ') + "T720x Non-Volatile Memory Builder!" + std::string(10, ' '));
    EXPECT_TRUE(attrs_are(s, 2, 25, 30, 0x5F));
    EXPECT_TRUE(attrs_are(s, 3, 23, 34, 0x5F));
    EXPECT_TRUE(attrs_are(s, 2, 13, 12, 0x5C));
    const int notice_at = 13 + (54 - static_cast<int>(maker_notice.size())) / 2;
    EXPECT_EQ(s.text(4, notice_at, static_cast<int>(maker_notice.size())), maker_notice);
    EXPECT_TRUE(attrs_are(s, 4, notice_at, static_cast<int>(maker_notice.size()), 0x5B));
    EXPECT_TRUE(shadow_of(s, 1, 12, 5, 67));
    EXPECT_EQ(s.at(6, 20).ch, shade);  // a shadow keeps the characters beneath

    // Main menu: title, items with their letters, the unavailable item, the
    // bar on the first item, and the shadow.
    EXPECT_TRUE(single_box(s, 8, 20, 22, 60, 0x1B));
    EXPECT_EQ(s.text(8, 21, 39), std::string(13, '\xC4') + "[ Main Menu ]" + std::string(13, '\xC4'));
    EXPECT_TRUE(attrs_are(s, 8, 20, 41, 0x1B));
    struct Item {
        int row;
        std::string text;
        int hot;  // column of the quick-select letter in the text, -1 none shown
        std::uint8_t attr;
    };
    const Item items[] = {
        {10, "Load Memory Image", -1, 0x31}, {12, "Save Memory Image", 0, 0x1B},   {14, "Edit Memory Image", 0, 0x1B},
        {16, "Write to Device", -1, 0x19},   {18, "Display Memory Image", 0, 0x1B}, {20, "Exit", 1, 0x1B},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.text);
        const int length = static_cast<int>(item.text.size());
        EXPECT_EQ(s.text(item.row, 31, length), item.text);
        for (int i = 0; i < length; ++i) {
            EXPECT_EQ(s.at(item.row, 31 + i).attr, i == item.hot ? 0x1E : item.attr) << "letter " << i;
        }
    }
    EXPECT_TRUE(attrs_are(s, 9, 21, 39, 0x1B));
    EXPECT_TRUE(shadow_of(s, 8, 20, 22, 60));
    EXPECT_FALSE(s.cursor_visible());
}

TEST_F(Startup, FreeMemorySizesTheContentBlock) {
    const struct {
        std::uint32_t free_memory;
        std::uint32_t block;
    } cases[] = {{10368, 128}, {10369, 129}, {default_free_memory, 1114112}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free_memory);
        machine.reset();
        open_machine(c.free_memory);
        keys({key::esc});
        ASSERT_EQ(run_promkit(), 0);
        EXPECT_EQ(state.NvramContent.capacity(), c.block);
        EXPECT_EQ(state.NvramContent.valid_length, 128u);
        EXPECT_EQ(state.ConfigImage, core::default_image);
    }
}

TEST_F(Startup, TooLittleFreeMemoryEndsWithStatus3AfterTheErrorBox) {
    open_machine(10367);
    keys({key::space});
    EXPECT_EQ(run_promkit(), 3);
    ASSERT_EQ(wait_count(), 1u);
    EXPECT_TRUE(screen_has(wait_screen(0), "[ Error ]"));
    EXPECT_TRUE(screen_has(wait_screen(0), "Insufficient memory available to continue!!!"));
    EXPECT_EQ(state.exit_message, "\nMemory allocation error\n");
    // Nothing of the frame was drawn; the message stands on the screen as it was.
    EXPECT_FALSE(screen_has(display.last(), "Welcome"));
    // It is printed at the cursor, on a line of its own.
    const screen::TextScreen& end = display.last();
    ASSERT_GT(end.cursor_row(), 0);
    EXPECT_EQ(end.text(end.cursor_row() - 1, 0, 24), "Memory allocation error ");
    EXPECT_EQ(end.cursor_col(), 0);
}

TEST_F(Startup, NoMemoryForTheScreenCopyEndsWithStatus3) {
    kit::set_memory_limit(1);
    EXPECT_EQ(run_promkit(), 3);
    EXPECT_EQ(wait_count(), 0u);
    EXPECT_EQ(state.exit_message, "\nMemory allocation error\n");
}

TEST_F(Startup, WindowThatCannotOpenEndsWithTheKitsMessageAndStatus1) {
    // Room for the screen copy and a little more, not for the background.
    kit::set_memory_limit(80 * 25 * sizeof(screen::Cell) + 100);
    EXPECT_EQ(run_promkit(), 1);
    EXPECT_EQ(wait_count(), 0u);
    EXPECT_EQ(state.exit_message, "\nMemory allocation error\n");  // the kit's text for its code 2
}

}  // namespace
}  // namespace builder::testing
