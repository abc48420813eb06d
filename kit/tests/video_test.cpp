/*
 * Checks the video layer: the mapping of colours to monochrome attributes, adapter settings and
 * options, saved screens, the cursor, and the texts of the error codes. Some tests call the
 * mapping functions directly, while others draw through windows and read the resulting cells.
 * Adapter and option settings are shared state that later drawing depends on, so a test selects
 * them before it opens a window.
 */
#include "kit/video.h"
#include "kit/window.h"
#include "kit_fixture.h"

using namespace kit;
using kit_test::KitTest;
using kit_test::same_cells;

namespace {

// The background decides between two looks: 0, 1, 4 and 5 become grey on black (0x07), and 2, 3, 6
// and 7 become black on grey (0x70). The blink bit 0x80 and the intensity bit 0x08 are carried
// over, so 0x97, blinking on background 1, gives 0x80 | 0x07 = 0x87.
TEST(KitMonochrome, MappingKeepsBlinkAndIntensity) {
    struct Case {
        std::uint8_t colour, mono;
    } cases[] = {
        {0x1B, 0x0F},  // light cyan on blue: white on black, bright
        {0x31, 0x70},  // blue on cyan: black on grey
        {0x3C, 0x78},  // intensity kept on the grey background
        {0x47, 0x07},  // red background
        {0x5F, 0x0F},  // magenta background
        {0x6F, 0x78},  // brown background
        {0x2A, 0x78},  // green background
        {0x71, 0x70},  // grey background
        {0x07, 0x07},
        {0x97, 0x87},  // blinking on blue
        {0xE1, 0xF0},  // blinking on brown
    };
    for (const Case& c : cases) EXPECT_EQ(monochrome_attribute(c.colour), c.mono) << std::hex << int(c.colour);
    // Selection swaps the two looks and keeps the same two bits: 0x87 becomes 0x80 | 0x70 = 0xF0.
    EXPECT_EQ(selection_attribute(0x70), 0x07);
    EXPECT_EQ(selection_attribute(0x0F), 0x78);
    EXPECT_EQ(selection_attribute(0x87), 0xF0);
}

TEST_F(KitTest, MonochromeOptionMapsWhatIsDrawn) {
    ASSERT_EQ(set_video_option(video_monochrome), 0);
    ASSERT_NE(open_window(2, 2, 6, 20, box_single, 0x1B, 0x31), 0);
    EXPECT_EQ(cell(2, 2).attr, 0x0F);
    EXPECT_EQ(cell(3, 3).attr, 0x70);
    // The colour given by ESC A inside a text is mapped too: 0x6E has background 6 and the
    // intensity bit, hence 0x78.
    ASSERT_EQ(write_text("a\x1b" "A\x6E" "b"), 0);
    EXPECT_EQ(cell(3, 3).attr, 0x70);
    EXPECT_EQ(cell(3, 4).attr, 0x78);
    ASSERT_EQ(draw_window_shadow(0x47), 0);
    EXPECT_EQ(cell(7, 10).attr, 0x07);
}

TEST_F(KitTest, MonochromeAdapterTurnsTheMappingOn) {
    init_video(VideoAdapter::monochrome);
    EXPECT_TRUE(video_info().monochrome);
    EXPECT_EQ(video_info().segment, 0xB000);
    EXPECT_EQ(video_info().rows, 25);
    EXPECT_EQ(video_info().columns, 80);
    init_video();
    EXPECT_FALSE(video_info().monochrome);
    EXPECT_EQ(video_info().segment, 0xB800);
}

TEST_F(KitTest, SnowEliminationOnlyOnACga) {
    // A refused option returns 1 and leaves the setting as it was; an unknown option number is
    // refused in the same way.
    EXPECT_EQ(set_video_option(video_snow_free), 1);
    EXPECT_FALSE(video_info().snow_free);
    EXPECT_EQ(set_video_option(video_bios_writes), 0);
    EXPECT_TRUE(video_info().bios_writes);
    EXPECT_EQ(set_video_option(9), 1);
    init_video(VideoAdapter::cga);
    EXPECT_EQ(set_video_option(video_snow_free), 0);
    EXPECT_TRUE(video_info().snow_free);
}

TEST_F(KitTest, SavedScreenComesBackWhole) {
    paint_pattern();
    const screen::TextScreen before = scr();
    std::unique_ptr<ScreenCopy> copy = save_screen();
    ASSERT_TRUE(copy);
    ASSERT_NE(open_window(3, 3, 20, 70, box_double, 0x1B, 0x1B), 0);
    // Ownership of the copy passes to restore_screen(). The window is still open here, so the
    // cells return without it being closed first.
    ASSERT_EQ(restore_screen(std::move(copy)), 0);
    EXPECT_TRUE(same_cells(scr(), before));
    EXPECT_EQ(restore_screen(nullptr), err::not_found);
}

TEST_F(KitTest, NoMemoryForAScreenCopy) {
    // Room for 2000 cells is one screen of 25 by 80. A copy counts against the limit until it is
    // destroyed, which is why first.reset() makes the next save succeed.
    set_memory_limit(sizeof(screen::Cell) * 2000);
    std::unique_ptr<ScreenCopy> first = save_screen();
    ASSERT_TRUE(first);
    EXPECT_FALSE(save_screen());
    EXPECT_EQ(kit_error(), err::no_memory);
    first.reset();
    EXPECT_TRUE(save_screen());
}

TEST_F(KitTest, CursorPositionAndVisibility) {
    ASSERT_EQ(set_cursor_position(24, 79), 0);
    int row = 0, column = 0;
    read_cursor_position(row, column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 79);
    EXPECT_EQ(set_cursor_position(25, 0), err::invalid_coordinates);
    EXPECT_EQ(set_cursor_position(0, -1), err::invalid_coordinates);
    hide_cursor();
    EXPECT_FALSE(scr().cursor_visible());
    show_cursor();
    EXPECT_TRUE(scr().cursor_visible());
}

TEST(KitErrorText, EveryCodeHasItsText) {
    const char* texts[] = {
        "No error", "Escape key was pressed", "Memory allocation error", "Record not found", "No active window",
        "Invalid coordinates", "Invalid format string", "No input fields defined", "String is too long",
        "Invalid box type", "Window has no border", "No hidden windows", "Window is not hidden",
        "No selectable menu items", "No menu items defined", "No end of menu specified", "No menu defined",
        "No begin of menu specified", "No form defined", "No begin of form specified", "No help record defined",
        "Help stack overflow", "Help stack underflow", "DOS error", "No files matched filespec",
        "Invalid tag identifier", "Path invalid or not found",
    };
    // The position in the table is the error code, so the sizes must agree before the loop indexes
    // it. With 27 texts, 27 is the first code outside.
    ASSERT_EQ(std::size(texts), std::size_t{err::count});
    for (int code = 0; code < err::count; ++code) EXPECT_EQ(kit_error_text(code), texts[code]) << code;
    EXPECT_EQ(kit_error_text(27), "Unknown error");
    EXPECT_EQ(kit_error_text(-1), "Unknown error");
    // This test has no fixture, so it resets the kit itself, both before provoking an error and
    // after reading it.
    kit::reset();
    kit::open_window(0, 0, 30, 0, box_single, 0x07, 0x07);
    EXPECT_EQ(kit_error_text(), "Invalid coordinates");
    kit::reset();
}

}  // namespace
