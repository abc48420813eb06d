/*
 * Runs menus from scripted keys and checks the result, the error code and the screen at each key
 * wait. A menu is built in a fixed order: begin it, in a window of its own or in the active one,
 * add items, disable some by tag, end it with the starting tag, movement flags and colours, then
 * run it. The run gives the chosen item's tag, or -1 with the reason in kit_error(). An item with
 * a routine runs it and the menu carries on, unless the item is flagged to end it. Most checks
 * read the recorded waits, where entry n is the screen before key n, counted from 0, takes effect.
 */
#include <vector>

#include "kit/help/help_category.h"
#include "kit/hot_keys.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "screen/keys.h"

using namespace kit;
using kit_test::KitTest;
using kit_test::same_cells;
namespace key = screen::key;

namespace {

// Text attributes with the background in the high four bits and the foreground in the low four.
// All four differ, so a cell's attribute alone tells a plain, barred, quick-select or disabled
// character apart.
constexpr std::uint8_t frame = 0x1B, bar = 0x31, hot = 0x1E, off = 0x19;

// The main menu's layout: a column of six items at column 10 of a window at
// rows 8-22, columns 20-60; interior row r is screen row 9 + r.
class ColumnMenu : public KitTest {
protected:
    // An ASSERT that fails in here leaves only this helper, not the test that called it, so the
    // test would go on with a half-built menu.
    void define(bool write_disabled, MenuRoutine on_load = {}) {
        ASSERT_EQ(menu_begin(8, 20, 22, 60, box_single, attribute_pair(frame, frame), [this] {
            opened_handle = active_window_handle();
            set_window_title("[ Main Menu ]", title_centred, frame);
        }), 0);
        // After the text come the quick-select letter, the tag menu_run() gives back, the flags,
        // the routine, the item's own hot key and its help category.
        ASSERT_EQ(menu_item(1, 10, "Load Memory Image", 'L', 1, 0, on_load, 0, 4), 0);
        ASSERT_EQ(menu_item(3, 10, "Save Memory Image", 'S', 2, 0, {}, 0, 5), 0);
        ASSERT_EQ(menu_item(5, 10, "Edit Memory Image", 'E', 3, 0, {}, 0, 6), 0);
        ASSERT_EQ(menu_item(7, 10, "Write to Device", 'W', 4, 0, {}, 0, 7), 0);
        ASSERT_EQ(menu_item(9, 10, "Display Memory Image", 'D', 5, 0, {}, 0, 29), 0);
        // Tag 0 is an ordinary result, distinct from the -1 of a failed or abandoned run. Category
        // 0 means the item has no help of its own.
        ASSERT_EQ(menu_item(11, 10, "Exit", 'x', 0, 0, {}, 0, 0), 0);
        if (write_disabled) {
            ASSERT_EQ(menu_disable_item(4), 0);
        }
        // The first argument is a tag, not a position: the bar starts on the item tagged 1.
        ASSERT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), 0);
    }
    static int row_of(int interior_row) { return 9 + interior_row; }
    static std::uint8_t attr_at(const screen::TextScreen& s, int interior_row, int offset = 1) {
        // Column 31 is the window's left edge 20, plus 1 for the border, plus the item column 10.
        // The default offset of 1 looks at the second character, which is the quick-select letter
        // only in "Exit".
        return s.at(row_of(interior_row), 31 + offset).attr;
    }
    int opened_handle = 0;
};

TEST_F(ColumnMenu, DisabledItemIsShownInItsColourAndSkippedByTheBar) {
    paint_pattern();
    // A copy taken over the painted pattern; on a blank screen, a window that failed to put back
    // what it covered could go unnoticed.
    const screen::TextScreen before = scr();
    display.record_key_waits(true);
    define(true);
    keys({key::down, key::down, key::down, key::up, key::enter});
    // Load, Save, Edit, Display (Write passed over), Edit again.
    EXPECT_EQ(menu_run(), 3);
    const auto& waits = display.key_wait_screens();
    ASSERT_EQ(waits.size(), 5u);
    const screen::TextScreen& first = waits[0];
    EXPECT_EQ(first.text(8, 34, 13), "[ Main Menu ]");
    EXPECT_EQ(first.text(row_of(1), 31, 17), "Load Memory Image");
    EXPECT_EQ(attr_at(first, 1, 0), bar);
    EXPECT_EQ(attr_at(first, 1, 1), bar);
    // Quick-select letters in the hot colour where the item is not under the bar.
    EXPECT_EQ(attr_at(first, 3, 0), hot);
    EXPECT_EQ(attr_at(first, 3, 1), frame);
    EXPECT_EQ(attr_at(first, 11, 1), hot);  // the x of "Exit"
    EXPECT_EQ(attr_at(first, 11, 0), frame);
    // All 15 characters of "Write to Device" are checked, the W included: a disabled item loses
    // its quick-select colour too.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(attr_at(first, 7, i), off) << i;
    // Down from Edit lands on Display.
    EXPECT_EQ(attr_at(waits[3], 9, 0), bar);
    EXPECT_EQ(attr_at(waits[3], 7, 0), off);
    EXPECT_EQ(attr_at(waits[3], 5, 0), hot);
    EXPECT_EQ(attr_at(waits[4], 5, 0), bar);
    EXPECT_TRUE(same_cells(scr(), before));
}

TEST_F(ColumnMenu, TheBarGoesRoundAndEscGivesMinusOne) {
    define(false);
    keys({key::up, key::enter});
    EXPECT_EQ(menu_run(), 0);  // Up from the first item is Exit
    define(false);
    // End goes to Exit, Down wraps round to Load, the next Down reaches Save, and Home returns to
    // Load before Esc gives up.
    keys({key::end, key::down, key::down, key::home, key::esc});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(kit_error(), err::escape);
}

TEST_F(ColumnMenu, QuickSelectInEitherCase) {
    struct Case {
        char typed;
        int tag;
    } cases[] = {{'s', 2}, {'S', 2}, {'X', 0}, {'x', 0}, {'d', 5}, {'w', 4}};
    for (const Case& c : cases) {
        define(false);
        // Both keys are needed to show that 'q' is ignored: the run must still be waiting when the
        // second one arrives, and a letter picks its item without Enter.
        keys({key::of_char('q'), key::of_char(c.typed)});  // q selects nothing
        EXPECT_EQ(menu_run(), c.tag) << c.typed;
        EXPECT_EQ(kit_error(), err::none);
    }
    define(true);
    // The 'w' has to be passed over, so Esc is there to end the run.
    keys({key::of_char('w'), key::esc});  // disabled: no quick-select
    EXPECT_EQ(menu_run(), -1);
}

TEST_F(ColumnMenu, SelectRoutineRunsWhileTheMenuStaysAndTheBarStays) {
    int runs = 0;
    std::string seen;
    int active_inside = 0;
    define(false, [&] {
        ++runs;
        active_inside = active_window_handle();
        seen = scr().text(row_of(1), 31, 17);
        // A command hides the menu's window while it runs and shows it again.
        activate_window(opened_handle);
        hide_window();
        open_window(5, 5, 15, 70, box_double, 0x5F, 0x5F);
        close_window();
        unhide_window(opened_handle);
    });
    display.record_key_waits(true);
    // Enter runs Load's routine, the quick-select 'l' runs it a second time, Down moves to Save
    // and Esc leaves. That makes two runs and four waits.
    keys({key::enter, key::of_char('l'), key::down, key::esc});
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(active_inside, opened_handle);
    EXPECT_EQ(seen, "Load Memory Image");
    const auto& waits = display.key_wait_screens();
    ASSERT_EQ(waits.size(), 4u);
    EXPECT_EQ(attr_at(waits[1], 1, 0), bar);  // back with the bar where it was
    EXPECT_EQ(waits[1].text(8, 34, 13), "[ Main Menu ]");
    EXPECT_EQ(attr_at(waits[3], 3, 0), bar);
    EXPECT_EQ(active_window_handle(), 0);  // the menu's window is closed
}

TEST_F(ColumnMenu, HotKeysAreServedInsideIt) {
    int served = 0;
    ASSERT_EQ(bind_hot_key(key::alt_x, [&served] { ++served; }, 0), 0);
    define(false);
    keys({key::alt_x, key::down, key::alt_x, key::enter});
    // Alt-X is served without touching the bar, so the single Down leaves it on Save, whose tag is
    // 2.
    EXPECT_EQ(menu_run(), 2);
    EXPECT_EQ(served, 2);
}

TEST_F(ColumnMenu, TheHelpCategoryFollowsTheBarAndSurvivesTheSelectRoutine) {
    std::vector<int> categories;
    define(false, [&] {
        categories.push_back(current_help_category());
        // Changes the current category and leaves it changed; the next F1 must still see Load's 4,
        // so the menu has to put its own category back after the routine.
        make_help_category_current(41);
        push_help_category(30);
        drop_help_category();
    });
    // Lies beneath the menu's categories and shows through when the bar is on Exit, whose own
    // category is 0.
    ASSERT_TRUE(push_help_category(1));
    ASSERT_EQ(bind_hot_key(key::f1, [&] { categories.push_back(help_category_to_show()); }, 0), 0);
    keys({key::f1, key::enter, key::f1, key::up, key::f1, key::up, key::f1, key::esc});
    EXPECT_EQ(menu_run(), -1);
    // Load (4), inside its routine 4, Load again after it, Exit (0: the
    // stack's 1 is shown), Display (29).
    EXPECT_EQ(categories, (std::vector<int>{4, 4, 4, 1, 29}));
    // The routine's push and the kit's own push around it are all undone.
    EXPECT_TRUE(drop_help_category());
    EXPECT_FALSE(drop_help_category());
}

TEST_F(KitTest, RowMenuMovesWithLeftAndRight) {
    ASSERT_NE(open_window(0, 0, 2, 79, box_single, frame, frame), 0);
    ASSERT_EQ(menu_begin_in_window(), 0);
    ASSERT_EQ(menu_item(0, 2, "File", 'F', 10), 0);
    ASSERT_EQ(menu_item(0, 10, "Edit", 'E', 20), 0);
    ASSERT_EQ(menu_item(0, 18, "Help", 'H', 30), 0);
    ASSERT_EQ(menu_disable_item(20), 0);
    // Starts on tag 10 with a bar six columns wide and the text one column inside it. An item's
    // column is where its bar begins, so "File" at interior column 2 has its bar from screen
    // column 3 and its text from 4.
    ASSERT_EQ(menu_end(10, menu_row, 6, 1, frame, hot, off, bar), 0);
    display.record_key_waits(true);
    // Down is ignored, Right skips the disabled Edit and lands on Help, Left returns to File, and
    // Left again wraps to Help, whose tag is 30.
    keys({key::down, key::right, key::left, key::left, key::enter});
    EXPECT_EQ(menu_run(), 30);
    const auto& waits = display.key_wait_screens();
    ASSERT_EQ(waits.size(), 5u);
    // A bar six wide with the text one column in.
    EXPECT_EQ(waits[0].text(1, 3, 6), " File ");
    for (int c = 3; c < 9; ++c) EXPECT_EQ(waits[0].at(1, c).attr, bar) << c;
    // Edit's bar area would begin at screen column 11, so its text starts at 12, here in the
    // disabled colour.
    EXPECT_EQ(waits[0].at(1, 12).attr, off);
    EXPECT_EQ(waits[1].at(1, 3).attr, bar);  // Down does nothing in a row
    EXPECT_EQ(waits[2].at(1, 19).attr, bar);  // Right passes over Edit
    EXPECT_EQ(waits[3].at(1, 3).attr, bar);
    EXPECT_EQ(waits[4].at(1, 19).attr, bar);  // Left from File goes round
    // The menu lived in the window, which stays open.
    EXPECT_NE(active_window_handle(), 0);
}

TEST_F(KitTest, MenuFailuresGiveTheirCodes) {
    // The steps build on one another: first with no menu and no window, then with a menu begun but
    // lacking items, then with items but not ended.
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(kit_error(), err::no_menu);
    EXPECT_EQ(menu_item(0, 0, "x", 'x', 1), err::no_menu_begin);
    EXPECT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), err::no_menu_begin);
    EXPECT_EQ(menu_begin_in_window(), err::no_active_window);
    // Bottom row 30 is off the screen, whose rows run from 0 to 24.
    EXPECT_EQ(menu_begin(5, 5, 30, 10, box_single, 0, {}), err::invalid_coordinates);
    EXPECT_EQ(menu_begin(5, 5, 10, 10, 8, 0, {}), err::invalid_box_type);

    ASSERT_EQ(menu_begin(5, 5, 10, 30, box_single, attribute_pair(frame, frame), {}), 0);
    EXPECT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), err::no_menu_items);
    ASSERT_EQ(menu_item(0, 0, "One", 'O', 1), 0);
    EXPECT_EQ(menu_disable_item(2), err::invalid_tag);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(kit_error(), err::no_menu_end);

    // The unfinished menu is still there to be ended.
    EXPECT_EQ(menu_end(7, menu_column, 0, 0, frame, hot, off, bar), err::invalid_tag);
    // Disables the only item, so the menu can be ended properly and yet has nowhere to put the bar
    // when it runs.
    ASSERT_EQ(menu_disable_item(1), 0);
    ASSERT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), 0);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(kit_error(), err::no_selectable_items);

    // An item beyond the window's interior (24 columns wide).
    ASSERT_EQ(menu_begin(5, 5, 10, 30, box_single, attribute_pair(frame, frame), {}), 0);
    // Interior column 20 plus the 6 letters of "Longer" needs 26 columns where there are 24.
    // Adding the item and ending the menu both succeed; the misfit is reported by the run.
    ASSERT_EQ(menu_item(0, 20, "Longer", 'L', 1), 0);
    ASSERT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), 0);
    EXPECT_EQ(menu_run(), -1);
    EXPECT_EQ(kit_error(), err::invalid_coordinates);
    // A failed run must leave no window open and nothing drawn at the corner where the border
    // would have been.
    EXPECT_EQ(active_window_handle(), 0);
    EXPECT_EQ(scr().at(5, 5), screen::Cell{});
}

TEST_F(KitTest, MenusRunInsideSelectRoutines) {
    // Neither a tag in the inner menu nor the -1 of a failed run, so a routine that never ran
    // would show.
    int inner = -2;
    ASSERT_EQ(menu_begin(8, 20, 22, 60, box_single, attribute_pair(frame, frame), {}), 0);
    ASSERT_EQ(menu_item(1, 3, "Edit", 'E', 1, 0, [&inner] {
        // Begins a second menu while the outer one is still running; its definition must not
        // disturb the outer menu's items, which are used again afterwards.
        menu_begin(9, 25, 19, 65, box_single, attribute_pair(frame, frame), {});
        menu_item(1, 3, "Edit Base Addresses", 'B', 1);
        menu_item(3, 3, "Exit Menu", 'x', 0);
        menu_end(1, menu_column, 0, 0, frame, hot, off, bar);
        inner = menu_run();
    }), 0);
    ASSERT_EQ(menu_item(3, 3, "Exit", 'x', 0), 0);
    ASSERT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), 0);
    // Enter opens the inner menu, Down and Enter choose its "Exit Menu", and the 'x' then reaches
    // the outer menu and picks its "Exit". Both runs give 0.
    keys({key::enter, key::down, key::enter, key::of_char('x')});
    EXPECT_EQ(menu_run(), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(same_cells(scr(), screen::TextScreen{}));
}

TEST_F(KitTest, ItemHotKeysAndItemsThatEndTheMenu) {
    int runs = 0;
    ASSERT_NE(open_window(0, 0, 10, 40, box_single, frame, frame), 0);
    ASSERT_EQ(menu_begin_in_window(), 0);
    ASSERT_EQ(menu_item(0, 0, "Save", 'S', 1, item_ends_menu, [&runs] { ++runs; }), 0);
    ASSERT_EQ(menu_item(1, 0, "Quit", 'Q', 2, 0, {}, key::f10), 0);
    ASSERT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), 0);
    // F10 belongs to the Quit item and chooses it straight away, although the bar starts on Save.
    keys({key::f10});
    EXPECT_EQ(menu_run(), 2);
    ASSERT_EQ(menu_begin_in_window(), 0);
    ASSERT_EQ(menu_item(0, 0, "Save", 'S', 1, item_ends_menu, [&runs] { ++runs; }), 0);
    ASSERT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), 0);
    keys({key::enter});
    EXPECT_EQ(menu_run(), 1);
    // Both definitions of Save add to the same counter, so 1 also shows that the F10 run did not
    // call Save's routine.
    EXPECT_EQ(runs, 1);
}

TEST_F(KitTest, ARoutineThatClosesTheMenusWindowEndsTheMenu) {
    ASSERT_NE(open_window(0, 0, 10, 40, box_single, frame, frame), 0);
    ASSERT_EQ(menu_begin_in_window(), 0);
    ASSERT_EQ(menu_item(0, 0, "Close", 'C', 1, 0, [] { close_window(); }), 0);
    ASSERT_EQ(menu_end(1, menu_column, 0, 0, frame, hot, off, bar), 0);
    keys({key::enter});
    EXPECT_EQ(menu_run(), -1);
    // Tells this ending from Esc, which gives -1 as well but sets err::escape.
    EXPECT_EQ(kit_error(), err::no_active_window);
    EXPECT_TRUE(same_cells(scr(), screen::TextScreen{}));
}

// Cross-references on a help page: items on several lines, all four arrows,
// a hot character that only moves the bar.
TEST_F(KitTest, AnyArrowMenuMovesToTheNearestItemThatWay) {
    ASSERT_NE(open_window(3, 8, 21, 71, box_single, 0x4E, 0x4E), 0);
    ASSERT_EQ(menu_begin_in_window(), 0);
    ASSERT_EQ(menu_item(0, 5, "alpha", 'a', 1), 0);
    ASSERT_EQ(menu_item(0, 30, "beta", 'b', 2), 0);
    ASSERT_EQ(menu_item(2, 28, "gamma", 'g', 3), 0);
    ASSERT_EQ(menu_item(4, 4, "delta", 'd', 4), 0);
    // The three item colours are the same on purpose of the check: only the bar's 0x74 differs, so
    // finding it at a cell means the bar is there.
    ASSERT_EQ(menu_end(1, menu_any_arrow | menu_quick_select_moves_only, 0, 0, 0x4F, 0x4F, 0x4F, 0x74), 0);
    struct Step {
        std::uint16_t key;
        int bar_row, bar_column;  // interior
    };
    // The bar starts on alpha at (0, 5). Left from gamma at (2, 28) has nothing beside it on its
    // own row and goes to alpha, not to delta at (4, 4), which is just as many rows away. The
    // letter 'D' finds delta in either case and moves the bar without choosing.
    const Step steps[] = {{key::right, 0, 30}, {key::down, 2, 28}, {key::down, 4, 4}, {key::up, 2, 28},
                          {key::left, 0, 5},   {key::of_char('D'), 4, 4}, {key::of_char('g'), 2, 28}};
    display.record_key_waits(true);
    for (const Step& s : steps) keys({s.key});
    keys({key::enter});
    EXPECT_EQ(menu_run(), 3);
    const auto& waits = display.key_wait_screens();
    ASSERT_EQ(waits.size(), std::size(steps) + 1);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // Interior (0, 0) is screen (4, 9) for a window at row 3, column 8. Entry i + 1 is used
        // because the screen after step i is seen at the wait for the following key.
        EXPECT_EQ(waits[i + 1].at(4 + steps[i].bar_row, 9 + steps[i].bar_column).attr, 0x74) << i;
    }
}

TEST_F(KitTest, MonochromeBarIsTheItemColoursSwapped) {
    set_video_option(video_monochrome);
    ASSERT_NE(open_window(0, 0, 10, 40, box_single, frame, frame), 0);
    ASSERT_EQ(menu_begin_in_window(), 0);
    ASSERT_EQ(menu_item(0, 0, "One", 'O', 1), 0);
    ASSERT_EQ(menu_item(1, 0, "Two", 'T', 2), 0);
    ASSERT_EQ(menu_end(1, menu_column, 0, 0, 0x3F, 0x3E, 0x39, 0x3B), 0);
    display.record_key_waits(true);
    keys({key::esc});
    EXPECT_EQ(menu_run(), -1);
    const screen::TextScreen& s = display.key_wait_screens().at(0);
    // The item's 0x78 is colour 0 with the bright bit on background 7. Exchanging the two colours
    // and keeping the bright bit gives foreground 7 + 8 on background 0, which is 0x0F; the 0x3B
    // passed for the bar is not what shows.
    EXPECT_EQ(s.at(1, 1).attr, 0x0F);  // bright black on grey swapped
    EXPECT_EQ(s.at(2, 1).attr, 0x78);
    // The T was given 0x3E and the w 0x3F, yet both come out as 0x78.
    EXPECT_EQ(s.at(2, 2).attr, 0x78);
}

// Mapped to monochrome, a quick-select letter has its item's attribute:
// the mark is what sets it apart. A menu of marked items (the help's
// cross-references) marks whole texts. The item under the bar has none.
TEST_F(KitTest, QuickSelectLettersAndMarkedItemsAreMarkedOutsideTheBar) {
    set_video_option(video_monochrome);
    EXPECT_TRUE(scr().monochrome());
    for (const bool whole_items : {false, true}) {
        SCOPED_TRACE(whole_items ? "marked items" : "quick-select letters");
        ASSERT_NE(open_window(0, 0, 10, 40, box_single, frame, frame), 0);
        ASSERT_EQ(menu_begin_in_window(), 0);
        ASSERT_EQ(menu_item(0, 0, "One", 'O', 1), 0);
        // The letter is the second character, so a mark on it cannot be mistaken for one that
        // merely starts the text.
        ASSERT_EQ(menu_item(1, 0, "Two", 'w', 2), 0);
        ASSERT_EQ(menu_end(1, menu_column | (whole_items ? menu_marked_items : 0), 0, 0, 0x1B, 0x1E, 0x19, 0x31), 0);
        display.record_key_waits(true);
        keys({key::esc});
        EXPECT_EQ(menu_run(), -1);
        // The newest wait, so it is this pass's screen that is examined.
        const screen::TextScreen& s = display.key_wait_screens().back();
        EXPECT_EQ(s.at(2, 2).attr, s.at(2, 1).attr) << "the letter looks like its item";
        for (int col = 1; col <= 3; ++col) {
            EXPECT_FALSE(s.at(1, col).marked) << "under the bar, column " << col;
            // "Two" covers screen columns 1 to 3, with its quick-select 'w' in column 2.
            EXPECT_EQ(s.at(2, col).marked, whole_items || col == 2) << "column " << col;
        }
        EXPECT_FALSE(s.at(2, 4).marked);
        // A menu begun in an existing window leaves it open, so each pass closes its own.
        close_window();
    }
}

}  // namespace
