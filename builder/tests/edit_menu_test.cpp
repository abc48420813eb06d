// The Edit Menu: its window, its way back to the main menu, and the bar
// where it was after each editor.
#include "editor_fixture.h"

namespace builder::testing {
namespace {

// Drives promkit by key scripts from the main menu into the Edit Menu and back, then checks the
// screen recorded at each key wait. Since one key is read per wait, a script's length fixes which
// wait shows which screen. Tests that run the program repeatedly count from the number of waits
// already recorded. The bar is found by its attribute, 31h, in the first column of an item.
constexpr int item_column = 24;
constexpr int main_menu_item_column = 31;

// The screen row of the Edit Menu item under the bar, or -1.
int edit_bar_row(const screen::TextScreen& s) {
    // The four items are on every other row, 11, 13, 15 and 17.
    for (int row = 11; row <= 17; row += 2) {
        if (s.at(row, item_column).attr == 0x31) return row;
    }
    return -1;
}

class EditMenu : public EditorTest {};

TEST_F(EditMenu, OpensOverTheHiddenMainMenu) {
    run(then({{key::of_char('e')}, out_of_edit_menu}));
    // The three waits are the main menu, the Edit Menu and the main menu again.
    ASSERT_EQ(wait_count(), 3u);
    const screen::TextScreen& s = wait_screen(1);
    EXPECT_TRUE(box_at(s, 9, 20, 19, 60));
    EXPECT_TRUE(screen_has(s, "[ Edit Menu ]"));
    EXPECT_EQ(s.text(11, item_column, 19), "Edit Base Addresses");
    EXPECT_EQ(s.text(13, item_column, 34), "Edit Other Configuration Registers");
    EXPECT_EQ(s.text(15, item_column, 20), "Edit Special Options");
    EXPECT_EQ(s.text(17, item_column, 9), "Exit Menu");
    EXPECT_EQ(edit_bar_row(s), 11);
    // Quick-select letters in the hot colour, outside the bar.
    EXPECT_EQ(s.at(13, item_column + 5), (screen::Cell{'O', 0x1E, true}));
    // Every item starts with E, so the quick-select letter can lie further in: x is at offset 1 of
    // "Exit Menu", O at offset 5 of "Edit Other".
    EXPECT_EQ(s.at(17, item_column + 1), (screen::Cell{'x', 0x1E, true}));
    EXPECT_TRUE(attrs_are(s, 20, 22, 41, 0x07));  // shadow
    EXPECT_FALSE(screen_has(s, "[ Main Menu ]"));
    EXPECT_FALSE(s.cursor_visible());
    // The welcome window stays.
    EXPECT_TRUE(screen_has(s, "Welcome to the Keldmont Corp's"));
}

TEST_F(EditMenu, EscAndExitMenuGoBackToTheMainMenu) {
    for (const std::uint16_t leave : {key::esc, key::of_char('x')}) {
        SCOPED_TRACE(leave);
        const std::size_t first = wait_count();
        run({key::of_char('e'), leave, key::esc});
        ASSERT_EQ(wait_count(), first + 3);
        const screen::TextScreen& back = wait_screen(first + 2);
        EXPECT_FALSE(screen_has(back, "[ Edit Menu ]"));
        EXPECT_TRUE(screen_has(back, "[ Main Menu ]"));
        EXPECT_EQ(back.at(14, main_menu_item_column).attr, 0x31);
    }
}

// A newly opened menu has its bar on row 11, which is also the row of item b, so the o and s cases
// are the ones that show the bar staying put.
TEST_F(EditMenu, AfterAnEditorTheBarIsOnItsItem) {
    const struct {
        char item;
        std::uint16_t leave_editor;
        int row;
    } cases[] = {
        {'b', key::of_char('x'), 11},
        {'o', key::esc, 13},
        {'s', key::esc, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const std::size_t first = wait_count();
        // Five keys give five waits: main menu, Edit Menu, editor, Edit Menu, main menu. The
        // return to the Edit Menu is therefore wait first + 3, provided a single key leaves the
        // editor.
        run(then({into_editor(c.item), {c.leave_editor}, out_of_edit_menu}));
        ASSERT_EQ(wait_count(), first + 5);
        const screen::TextScreen& back = wait_screen(first + 3);
        EXPECT_TRUE(screen_has(back, "[ Edit Menu ]"));
        EXPECT_EQ(edit_bar_row(back), c.row);
        EXPECT_TRUE(screen_has(back, "Welcome to the Keldmont Corp's"));
    }
}

}  // namespace
}  // namespace builder::testing
