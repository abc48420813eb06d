/*
 * Drives pick_list() with scripted keys and checks the index it returns, the error it leaves and
 * the screens seen while it waits. The tests share one list of five names in a two-row window,
 * opened through pick_pin(), so that moving the bar also exercises scrolling. Keys have to be
 * queued before the call, because pick_list() does not return until a choice, an Esc or a failure
 * ends it.
 */
#include <vector>

#include "kit/help/help_category.h"
#include "kit/hot_keys.h"
#include "kit/pick_list.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "screen/keys.h"

using namespace kit;
using kit_test::KitTest;
using kit_test::same_cells;
namespace key = screen::key;

namespace {

constexpr std::uint8_t list_frame = 0x71, list_bar = 0x17;
constexpr const char* pin_names[] = {"None", "INTA#", "INTB#", "INTC#", "INTD#", nullptr};

// Rows 10 to 13 and columns 20 to 45 include the frame, which leaves 24 interior columns, exactly
// the length of the title.
int pick_pin(int initial) {
    // Two rows for five names: the list has to scroll.
    return pick_list(10, 20, 13, 45, box_single, attribute_pair(list_frame, list_frame), list_bar, pin_names, initial,
                     [] { set_window_title("[ Choose Interrupt Pin ]", title_centred, list_frame); });
}

TEST_F(KitTest, APickListScrollsToKeepTheBarInViewAndPutsTheScreenBack) {
    paint_pattern();
    const screen::TextScreen before = scr();
    display.record_key_waits(true);
    // From index 3 the bar goes 4, 4, 3, 2, 1, so Enter returns 1. Six keys give six recorded
    // waits, and waits[n] shows the screen after n keys.
    keys({key::down, key::down, key::up, key::up, key::up, key::enter});
    EXPECT_EQ(pick_pin(3), 1);
    EXPECT_EQ(kit_error(), 0);
    const auto& waits = display.key_wait_screens();
    ASSERT_EQ(waits.size(), 6u);
    // Interior rows are screen rows 11 and 12, interior columns from 21.
    EXPECT_EQ(waits[0].text(10, 21, 24), "[ Choose Interrupt Pin ]");
    EXPECT_EQ(waits[0].text(11, 21, 7), " INTB# ");  // scrolled just far enough
    EXPECT_EQ(waits[0].at(11, 21).attr, list_frame);
    EXPECT_EQ(waits[0].text(12, 21, 7), " INTC# ");
    EXPECT_EQ(waits[0].at(12, 21).attr, list_bar);
    EXPECT_EQ(waits[2].text(12, 21, 7), " INTD# ");  // Down stops at the last name
    EXPECT_EQ(waits[2].at(12, 21).attr, list_bar);
    EXPECT_EQ(waits[5].text(11, 21, 7), " INTA# ");  // Up scrolls back
    EXPECT_EQ(waits[5].at(11, 44).attr, list_bar);  // the bar spans the row
    EXPECT_TRUE(same_cells(scr(), before));
}

struct ListKeys {
    std::vector<std::uint16_t> keys;
    int initial;
    int chosen;
};

TEST_F(KitTest, PickListKeysMoveTheBarAndEscGivesMinusOne) {
    // A page is the two visible rows: PgDn from 0 goes to 2, then 4, stays at 4, and PgUp returns
    // to 2. A letter looks for the next name after the bar, in either case, and wraps: 'n' from
    // index 3 finds "None" at 0.
    const std::vector<ListKeys> cases = {
        {{key::enter}, 0, 0},
        {{key::up, key::enter}, 0, 0},
        {{key::end, key::enter}, 1, 4},
        {{key::end, key::home, key::enter}, 2, 0},
        {{key::pgdn, key::enter}, 0, 2},
        {{key::pgdn, key::pgdn, key::pgdn, key::pgup, key::enter}, 0, 2},
        {{key::of_char('i'), key::enter}, 0, 1},
        {{key::of_char('I'), key::of_char('i'), key::enter}, 0, 2},
        {{key::of_char('n'), key::enter}, 3, 0},
        {{key::enter}, 7, 0},  // an initial index outside the list
        {{key::enter}, -1, 0},
    };
    for (const ListKeys& c : cases) {
        keys(c.keys);
        EXPECT_EQ(pick_pin(c.initial), c.chosen) << c.keys.size() << " keys from " << c.initial;
    }
    keys({key::down, key::esc});
    EXPECT_EQ(pick_pin(0), -1);
    EXPECT_EQ(kit_error(), err::escape);
    // Esc must also take the list's own window away, leaving no window active.
    EXPECT_EQ(active_window_handle(), 0);
}

TEST_F(KitTest, APickListKeepsTheHelpCategoryInForce) {
    std::vector<int> seen;
    bind_hot_key(key::f1, [&seen] { seen.push_back(current_help_category()); }, 0);
    ASSERT_NE(open_window(1, 5, 21, 75, box_single, 0x1B, 0x1B), 0);
    make_help_category_current(19);
    // F1 is pressed before and after a move, inside the list's own window, and must see 19 both
    // times.
    keys({key::f1, key::down, key::f1, key::enter});
    EXPECT_EQ(pick_pin(0), 1);
    EXPECT_EQ(seen, (std::vector<int>{19, 19}));
    EXPECT_EQ(current_help_category(), 19);
}

TEST_F(KitTest, APickListThatCannotRunSaysWhy) {
    constexpr const char* none[] = {nullptr};
    EXPECT_EQ(pick_list(10, 20, 13, 45, box_single, attribute_pair(0x71, 0x71), 0x17, none, 0), -1);
    EXPECT_EQ(kit_error(), err::no_menu_items);
    EXPECT_EQ(pick_list(10, 20, 13, 45, box_single, attribute_pair(0x71, 0x71), 0x17, nullptr, 0), -1);
    EXPECT_EQ(kit_error(), err::no_menu_items);
    EXPECT_EQ(pick_list(10, 20, 26, 45, box_single, attribute_pair(0x71, 0x71), 0x17, pin_names, 0), -1);
    EXPECT_EQ(kit_error(), err::invalid_coordinates);
    // The callback runs once the list's window is open, so closing that window there leaves the
    // list nothing to draw in.
    EXPECT_EQ(pick_list(10, 20, 13, 45, box_single, attribute_pair(0x71, 0x71), 0x17, pin_names, 0, [] { close_window(); }), -1);
    EXPECT_EQ(kit_error(), err::no_active_window);
}

}  // namespace
