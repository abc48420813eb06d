/*
 * Tests the life of text windows: opening with each border type, shadows, titles and border texts,
 * activating, hiding and closing, and the help category tied to a window. The main check is that
 * what a window covered comes back cell for cell, whatever order the windows are closed in. To get
 * expected screens, ThreeWindows builds them with made_of() and compares them with the result of a
 * longer sequence of calls. Most calls act on the active window, so the order of opening and
 * activating decides which one they reach. Coordinates passed to open_window() are inclusive and
 * count the border.
 */
#include <optional>

#include "kit/help/help_category.h"
#include "kit/window.h"
#include "kit_fixture.h"

using namespace kit;
using kit_test::KitTest;
using kit_test::same_cells;

namespace {

// The character codes expected for one border type. Top and bottom have separate fields because
// type 4 uses 0xDC above and 0xDF below.
struct BoxCase {
    int box;
    std::uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
};

// GoogleTest finds this overload through the namespace of BoxCase and names the box type in its
// output, instead of dumping the bytes of the struct.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << "box type " << c.box; }

class BoxTypes : public KitTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTypes, BorderCharactersAttributesAndInterior) {
    const BoxCase b = GetParam();
    ASSERT_NE(open_window(2, 10, 6, 20, b.box, 0x1B, 0x2E), 0);
    EXPECT_EQ(cell(2, 10), (screen::Cell{b.top_left, 0x1B}));
    EXPECT_EQ(cell(2, 15), (screen::Cell{b.top, 0x1B}));
    EXPECT_EQ(cell(2, 20), (screen::Cell{b.top_right, 0x1B}));
    EXPECT_EQ(cell(4, 10), (screen::Cell{b.side, 0x1B}));
    EXPECT_EQ(cell(4, 20), (screen::Cell{b.side, 0x1B}));
    EXPECT_EQ(cell(6, 10), (screen::Cell{b.bottom_left, 0x1B}));
    EXPECT_EQ(cell(6, 15), (screen::Cell{b.bottom, 0x1B}));
    EXPECT_EQ(cell(6, 20), (screen::Cell{b.bottom_right, 0x1B}));
    for (int r = 3; r <= 5; ++r) {
        for (int c = 11; c <= 19; ++c) ASSERT_EQ(cell(r, c), (screen::Cell{' ', 0x2E})) << r << "," << c;
    }
    // The cells just outside the left border and below the bottom border must stay untouched.
    EXPECT_EQ(cell(2, 9), screen::Cell{});
    EXPECT_EQ(cell(7, 15), screen::Cell{});
    // The cursor starts at the interior's top left.
    EXPECT_EQ(scr().cursor_row(), 3);
    EXPECT_EQ(scr().cursor_col(), 11);
}

INSTANTIATE_TEST_SUITE_P(Kit, BoxTypes,
                         ::testing::Values(BoxCase{0, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9},
                                           BoxCase{1, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC},
                                           BoxCase{2, 0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xC4, 0xBD},
                                           BoxCase{3, 0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE},
                                           BoxCase{4, 0xDC, 0xDC, 0xDC, 0xDB, 0xDF, 0xDF, 0xDF}));

TEST_F(KitTest, BorderlessWindowIsAllInteriorInTheFillCharacter) {
    // The call returns the previous fill character, which is how the test can check and restore
    // it. Changing it back does not repaint the window already open.
    EXPECT_EQ(set_fill_character(0xB0), ' ');
    ASSERT_NE(open_window(0, 0, 23, 79, box_none, 0x3C, 0x3C), 0);
    EXPECT_EQ(set_fill_character(' '), 0xB0);
    EXPECT_EQ(cell(0, 0), (screen::Cell{0xB0, 0x3C}));
    EXPECT_EQ(cell(23, 79), (screen::Cell{0xB0, 0x3C}));
    EXPECT_EQ(cell(24, 0), screen::Cell{});
    // A single row is enough without a border, whereas a bordered window needs at least one row
    // between its borders.
    ASSERT_NE(open_window(24, 0, 24, 79, box_none, 0x47, 0x47), 0);
    EXPECT_EQ(cell(24, 0), (screen::Cell{' ', 0x47}));
}

TEST_F(KitTest, HandlesCountFromOneAndFindGivesThePosition) {
    EXPECT_EQ(active_window_handle(), 0);
    EXPECT_EQ(open_window(1, 12, 5, 67, box_single, 0x5C, 0x5C), 1);
    EXPECT_EQ(open_window(8, 20, 22, 60, box_single, 0x1B, 0x1B), 2);
    EXPECT_EQ(active_window_handle(), 2);
    const std::optional<WindowPosition> p = find_window(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->top, 1);
    EXPECT_EQ(p->left, 12);
    EXPECT_EQ(p->bottom, 5);
    EXPECT_EQ(p->right, 67);
    EXPECT_FALSE(find_window(9));
    EXPECT_EQ(kit_error(), err::not_found);
}

TEST_F(KitTest, ShadowTakesTwoColumnsRightAndTheRowBelowKeepingCharacters) {
    paint_pattern();
    const screen::TextScreen before = scr();
    ASSERT_NE(open_window(5, 10, 9, 30, box_single, 0x1B, 0x1B), 0);
    ASSERT_EQ(draw_window_shadow(0x07), 0);
    for (int r = 0; r < screen::rows; ++r) {
        for (int c = 0; c < screen::columns; ++c) {
            const bool in_window = r >= 5 && r <= 9 && c >= 10 && c <= 30;
            // The shadow is offset by one row and two columns. For a window at rows 5 to 9 and
            // columns 10 to 30, the right strip is rows 6 to 10 at columns 31 and 32, and the
            // bottom strip is row 10 from column 12 to 32.
            const bool right_strip = r >= 6 && r <= 10 && (c == 31 || c == 32);
            const bool bottom_strip = r == 10 && c >= 12 && c <= 32;
            if (in_window) continue;
            if (right_strip || bottom_strip) {
                ASSERT_EQ(cell(r, c), (screen::Cell{before.at(r, c).ch, 0x07})) << r << "," << c;
            } else {
                ASSERT_EQ(cell(r, c), before.at(r, c)) << r << "," << c;
            }
        }
    }
    // Drawing it again in another colour changes the colour, not the characters.
    ASSERT_EQ(draw_window_shadow(0x08), 0);
    EXPECT_EQ(cell(10, 20), (screen::Cell{before.at(10, 20).ch, 0x08}));
    // Closing has to undo the shadow as well, including its second colour, so the window must
    // remember more than its own rectangle.
    ASSERT_EQ(close_window(), 0);
    EXPECT_TRUE(same_cells(scr(), before));
}

TEST_F(KitTest, ShadowAtTheScreenEdgeIsCut) {
    paint_pattern();
    const screen::TextScreen before = scr();
    // The window reaches the last row and column, so no part of the shadow fits; drawing it still
    // succeeds and must not spill elsewhere.
    ASSERT_NE(open_window(20, 0, 24, 79, box_single, 0x5F, 0x5F), 0);
    ASSERT_EQ(draw_window_shadow(0x07), 0);
    EXPECT_EQ(cell(19, 5), before.at(19, 5));
    ASSERT_EQ(close_window(), 0);
    EXPECT_TRUE(same_cells(scr(), before));
}

// Three overlapping windows, each with a title, a line of text and a shadow.
void open_numbered(int n) {
    // Successive windows move 3 rows down and 8 columns right while being 9 rows by 31 columns, so
    // they overlap. Window 2 covers rows 8 to 16 and columns 21 to 51. The number also picks the
    // border type and colours: n = 1 gives 0x2F for the border and 0x2E inside. A failed ASSERT
    // here leaves this helper, not the calling test.
    const int top = 2 + 3 * n;
    const int left = 5 + 8 * n;
    ASSERT_NE(open_window(top, left, top + 8, left + 30, n, static_cast<std::uint8_t>(0x10 * (n + 1) | 0x0F),
                          static_cast<std::uint8_t>(0x10 * (n + 1) | 0x0E)),
              0);
    ASSERT_EQ(draw_window_shadow(0x07), 0);
    ASSERT_EQ(set_window_title("[ Window " + std::to_string(n) + " ]", title_centred, 0x1F), 0);
    ASSERT_EQ(write_text("text of window " + std::to_string(n) + "\nsecond line"), 0);
}

class ThreeWindows : public KitTest {
protected:
    // The screen the pattern and the given windows, opened in that order, make.
    screen::TextScreen made_of(std::initializer_list<int> windows) {
        // Starting and ending with init_video() drops the windows and restarts the handle count,
        // which the tests' fixed handles rely on. It also wipes the screen, so expected screens
        // have to be made before the sequence under test begins.
        kit::init_video();
        paint_pattern();
        for (int n : windows) open_numbered(n);
        screen::TextScreen made = scr();
        kit::init_video();
        return made;
    }
};

TEST_F(ThreeWindows, ClosedInAnotherOrderThanOpenedPutTheScreenBackExactly) {
    const screen::TextScreen pattern = made_of({});
    const screen::TextScreen without_0 = made_of({1, 2});
    const screen::TextScreen only_1 = made_of({1});
    paint_pattern();
    open_numbered(0);
    open_numbered(1);
    open_numbered(2);
    const int h0 = 2, h1 = 3, h2 = 4;  // the pattern's window is 1
    // Activating window 0 lifts it above the others, and closing it must then give the screen as
    // if it had never been opened, with windows 1 and 2 in their old order.
    ASSERT_EQ(activate_window(h0), 0);
    EXPECT_EQ(active_window_handle(), h0);
    ASSERT_EQ(close_window(), 0);
    EXPECT_TRUE(same_cells(scr(), without_0));
    // After a close, the topmost remaining window becomes active, so the next close_window() takes
    // window 2.
    EXPECT_EQ(active_window_handle(), h2);
    ASSERT_EQ(close_window(), 0);
    EXPECT_TRUE(same_cells(scr(), only_1));
    ASSERT_EQ(activate_window(h1), 0);
    ASSERT_EQ(close_window(), 0);
    EXPECT_TRUE(same_cells(scr(), pattern));
}

TEST_F(ThreeWindows, HiddenWindowKeepsItsContentsAndComesBackOnTopWithTitleAndShadow) {
    const screen::TextScreen without_1 = made_of({0, 2});
    // An unhidden window returns on top rather than at its old depth, hence the order 0, 2, 1.
    const screen::TextScreen one_on_top = made_of({0, 2, 1});
    const screen::TextScreen pattern = made_of({});
    paint_pattern();
    open_numbered(0);
    open_numbered(1);
    open_numbered(2);
    // Handle 1 belongs to the pattern, so handles 2, 3 and 4 are windows 0, 1 and 2.
    ASSERT_EQ(activate_window(3), 0);
    ASSERT_EQ(hide_window(), 0);
    EXPECT_TRUE(same_cells(scr(), without_1));
    EXPECT_EQ(active_window_handle(), 4);
    ASSERT_EQ(unhide_window(3), 0);
    EXPECT_TRUE(same_cells(scr(), one_on_top));
    EXPECT_EQ(active_window_handle(), 3);
    // Hidden and shown in turn, the windows still come off cleanly.
    ASSERT_EQ(hide_window(), 0);
    ASSERT_EQ(activate_window(2), 0);
    ASSERT_EQ(hide_window(), 0);
    // With handles 2 and 3 hidden, this closes handle 4. Unhiding a window makes it active, so
    // each close that follows hits the one just brought back.
    ASSERT_EQ(close_window(), 0);
    ASSERT_EQ(unhide_window(2), 0);
    ASSERT_EQ(close_window(), 0);
    ASSERT_EQ(unhide_window(3), 0);
    ASSERT_EQ(close_window(), 0);
    EXPECT_TRUE(same_cells(scr(), pattern));
}

TEST_F(KitTest, TheActiveWindowKeepsItsCursor) {
    ASSERT_NE(open_window(2, 2, 10, 40, box_single, 0x1B, 0x1B), 0);
    ASSERT_EQ(move_cursor_in_window(3, 7), 0);
    ASSERT_NE(open_window(5, 20, 12, 60, box_single, 0x1B, 0x1B), 0);
    ASSERT_EQ(close_window(), 0);
    // Screen row is window top, plus one for the border, plus the interior row; columns work
    // alike.
    EXPECT_EQ(scr().cursor_row(), 2 + 1 + 3);
    EXPECT_EQ(scr().cursor_col(), 2 + 1 + 7);
}

// Failed opens return 0 and leave the reason in kit_error(), while the other calls return their
// code directly. The limits are rows 0 to 24 and columns 0 to 79.
TEST_F(KitTest, WindowFailuresGiveTheirCodes) {
    struct Case {
        int top, left, bottom, right, box, error;
    } cases[] = {
        {-1, 0, 5, 5, 0, err::invalid_coordinates}, {0, 0, 25, 5, 0, err::invalid_coordinates},
        {0, 0, 5, 80, 0, err::invalid_coordinates}, {5, 0, 4, 5, 0, err::invalid_coordinates},
        {0, 5, 5, 4, 5, err::invalid_coordinates},  {0, 0, 1, 5, 0, err::invalid_coordinates},
        {0, 0, 5, 5, 6, err::invalid_box_type},     {0, 0, 5, 5, -1, err::invalid_box_type},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_window(c.top, c.left, c.bottom, c.right, c.box, 0x07, 0x07), 0);
        EXPECT_EQ(kit_error(), c.error) << c.top << " " << c.left << " " << c.bottom << " " << c.right;
    }
    EXPECT_EQ(close_window(), err::no_active_window);
    EXPECT_EQ(hide_window(), err::no_active_window);
    EXPECT_EQ(draw_window_shadow(0x07), err::no_active_window);
    EXPECT_EQ(unhide_window(1), err::no_hidden_windows);
    // Handle 1 shows that the failed opens above used up no handles.
    EXPECT_EQ(open_window(0, 0, 0, 0, box_none, 0x07, 0x07), 1);
    EXPECT_EQ(unhide_window(1), err::window_not_hidden);
    EXPECT_EQ(activate_window(7), err::not_found);
    ASSERT_EQ(open_window(3, 3, 9, 9, box_single, 0x07, 0x07), 2);
    ASSERT_EQ(hide_window(), 0);
    EXPECT_EQ(unhide_window(7), err::not_found);
    // A hidden window cannot be activated: its handle counts as not found until it is unhidden.
    EXPECT_EQ(activate_window(2), err::not_found);
}

TEST_F(KitTest, NoMemoryForWhatAWindowCoversFailsTheOpen) {
    // The limit equals one full screen. The first window covers 25 * 80 = 2000 cells and uses it
    // up, so even the 36 cells under the second do not fit until the first is closed.
    set_memory_limit(sizeof(screen::Cell) * 2000);
    ASSERT_NE(open_window(0, 0, 24, 79, box_none, 0x07, 0x07), 0);
    EXPECT_EQ(open_window(5, 5, 10, 10, box_single, 0x07, 0x07), 0);
    EXPECT_EQ(kit_error(), err::no_memory);
    ASSERT_EQ(close_window(), 0);
    EXPECT_NE(open_window(5, 5, 10, 10, box_single, 0x07, 0x07), 0);
}

TEST_F(KitTest, TitlesSitInTheTopBorderAndReplaceEachOther) {
    ASSERT_NE(open_window(8, 20, 22, 60, box_single, 0x1B, 0x1B), 0);
    ASSERT_EQ(set_window_title("[ Main Menu ]", title_centred, 0x1E), 0);
    // The interior has 39 columns starting at 21. A title of 13 leaves 26, half of it on either
    // side, so it starts at 21 + 13 = 34.
    EXPECT_EQ(text(8, 34, 13), "[ Main Menu ]");
    EXPECT_EQ(cell(8, 34).attr, 0x1E);
    EXPECT_EQ(cell(8, 33), (screen::Cell{0xC4, 0x1B}));
    ASSERT_EQ(set_window_title("Left", title_left, 0x1B), 0);
    EXPECT_EQ(text(8, 20, 6), "\xDALeft\xC4");
    // A new title first brings back the border line, or parts of the old one would remain beside
    // it.
    EXPECT_EQ(text(8, 34, 13), std::string(13, '\xC4'));
    ASSERT_EQ(set_window_title("Right", title_right, 0x1B), 0);
    EXPECT_EQ(text(8, 54, 7), "\xC4Right\xBF");
    // Forty characters are one more than fit between the corners.
    EXPECT_EQ(set_window_title(std::string(40, 'x'), title_centred, 0x1B), err::string_too_long);
    ASSERT_NE(open_window(0, 0, 0, 79, box_none, 0x47, 0x47), 0);
    EXPECT_EQ(set_window_title("x", title_centred, 0x47), err::no_border);
    EXPECT_EQ(print_on_border("x", border_top, 1, 0x47), err::no_border);
}

TEST_F(KitTest, TextsOnTheBorderCountColumnsFromTheLeftBorder) {
    ASSERT_NE(open_window(10, 1, 16, 77, box_single, 0x1B, 0x1B), 0);
    ASSERT_EQ(print_on_border(" [Esc]=Abort ", border_bottom, 32, 0x1B), 0);
    EXPECT_EQ(text(16, 33, 13), " [Esc]=Abort ");
    EXPECT_EQ(print_on_border("PgUp/PgDn", border_top, 72, 0x1B), err::string_too_long);
    // Column 72 is screen column 73, leaving five cells up to the right corner at 77. The text is
    // cut there but the part that fits is still written, over the corner as well.
    EXPECT_EQ(text(10, 73, 5), "PgUp/");
    EXPECT_EQ(print_on_border("x", 2, 3, 0x1B), err::invalid_coordinates);
    EXPECT_EQ(print_on_border("x", border_top, 77, 0x1B), err::invalid_coordinates);
}

TEST_F(KitTest, AWindowActiveAgainMakesItsRecordedHelpCategoryCurrent) {
    ASSERT_NE(open_window(2, 2, 10, 40, box_single, 0x1B, 0x1B), 0);
    // The category is stored with the window and applied whenever that window becomes active
    // again, be it by a close, an activation or an unhide.
    record_help_category_in_window(31);
    const int recorded = active_window_handle();
    ASSERT_NE(open_window(4, 4, 12, 44, box_single, 0x1B, 0x1B), 0);
    make_help_category_current(5);
    ASSERT_EQ(close_window(), 0);
    EXPECT_EQ(current_help_category(), 31);
    // A window without a recorded category leaves the current one alone.
    const int plain = open_window(4, 4, 12, 44, box_single, 0x1B, 0x1B);
    make_help_category_current(7);
    ASSERT_EQ(activate_window(recorded), 0);
    EXPECT_EQ(current_help_category(), 31);
    make_help_category_current(7);
    ASSERT_EQ(activate_window(plain), 0);
    EXPECT_EQ(current_help_category(), 7);
    ASSERT_EQ(activate_window(recorded), 0);
    make_help_category_current(8);
    // Hiding makes the plain window active, and as it has no category of its own, the 8 stays.
    ASSERT_EQ(hide_window(), 0);
    EXPECT_EQ(current_help_category(), 8);
    ASSERT_EQ(unhide_window(recorded), 0);
    EXPECT_EQ(current_help_category(), 31);
}

TEST_F(KitTest, HelpCategoryToShowFallsBackToTheStack) {
    EXPECT_EQ(help_category_to_show(), 0);
    ASSERT_TRUE(push_help_category(1));
    ASSERT_TRUE(push_help_category(0));
    // A 0 on top of the stack means no category, so it is passed over and the 1 below is shown.
    EXPECT_EQ(help_category_to_show(), 1);
    make_help_category_current(12);
    EXPECT_EQ(help_category_to_show(), 12);
    // Popping makes the removed value current, here the 0 that replaces 12; dropping just removes
    // an entry. Both return false on an empty stack.
    ASSERT_TRUE(pop_help_category());
    EXPECT_EQ(current_help_category(), 0);
    ASSERT_TRUE(drop_help_category());
    EXPECT_FALSE(drop_help_category());
    EXPECT_FALSE(pop_help_category());
    for (int i = 0; i < help_stack_size; ++i) ASSERT_TRUE(push_help_category(i));
    // A push onto a full stack is refused and leaves the top as it was.
    EXPECT_FALSE(push_help_category(99));
    EXPECT_EQ(help_category_to_show(), help_stack_size - 1);
}

}  // namespace
