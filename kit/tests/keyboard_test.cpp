/*
 * Checks how a key read draws on its two sources, keys the program has queued and keys the display
 * delivers, and how hot keys are served while it waits. Queued keys come out first and do not show
 * the screen; a wait on the display shows it first. A key bound as a hot key runs its handler
 * inside the wait, which then goes on, unless the binding has a return code to hand back as the
 * key. wait_any_key() sits on the same path but discards what was typed ahead at the display and
 * gives only the ASCII byte.
 */
#include <deque>

#include "kit/hot_keys.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "screen/keys.h"

using namespace kit;
using kit_test::KitTest;
namespace key = screen::key;

namespace {

TEST_F(KitTest, QueuedKeysComeBeforeTypedOnes) {
    keys({key::f1});
    ASSERT_EQ(queue_key(key::home), 0);
    ASSERT_EQ(queue_keys("aB1"), 0);
    EXPECT_EQ(read_key(), key::home);
    // A queued character becomes a full key code, scan code in the high byte and ASCII in the low
    // one: 'a' is 0x1E with 0x61.
    EXPECT_EQ(read_key(), 0x1E61);
    EXPECT_EQ(read_key(), 0x3042);
    EXPECT_EQ(read_key(), 0x0231);
    EXPECT_EQ(display.presents(), 0u);
    EXPECT_EQ(read_key(), key::f1);
    queue_key(key::end);
    clear_key_queue();
    // The queued End was cleared and F1 already read, so the read reaches the display, whose
    // script is used up.
    EXPECT_THROW(read_key(), screen::KeysExhausted);
}

TEST_F(KitTest, TheScreenIsShownAtEveryKeyWait) {
    display.record_key_waits(true);
    keys({key::enter, key::enter});
    ASSERT_NE(open_window(2, 2, 6, 20, box_single, 0x1B, 0x1B), 0);
    read_key();
    write_text("later");
    read_key();
    ASSERT_EQ(display.key_wait_screens().size(), 2u);
    EXPECT_EQ(display.key_wait_screens()[0].text(3, 3, 5), "     ");
    EXPECT_EQ(display.key_wait_screens()[1].text(3, 3, 5), "later");
}

// Shared by several tests, so each one that counts with it sets it to 0 first.
int served = 0;
void count_served() { ++served; }

TEST_F(KitTest, HotKeysAreServedInsideTheWaitWithTheCursorPutBack) {
    served = 0;
    ASSERT_NE(open_window(2, 2, 6, 20, box_single, 0x1B, 0x1B), 0);
    ASSERT_EQ(move_cursor_in_window(1, 4), 0);
    const screen::CursorShape shape = scr().cursor_shape();
    ASSERT_EQ(bind_hot_key(key::alt_x, [] {
        ++served;
        // A handler's own window moves the cursor about and hides it.
        open_window(10, 10, 14, 40, box_single, 0x6F, 0x6F);
        write_text("\n    Quit?");
        set_cursor_position(0, 0);
        hide_cursor();
        close_window();
    }, 0), 0);
    ASSERT_EQ(bind_hot_key(key::f2, count_served, key::f10), 0);
    keys({key::alt_x, key::alt_x, key::enter, key::f2});
    EXPECT_EQ(read_key(), key::enter);  // both Alt-X swallowed
    EXPECT_EQ(served, 2);
    // The window's interior starts at screen row 3, column 3, so the cursor at interior (1, 4)
    // belongs at (4, 7).
    EXPECT_EQ(scr().cursor_row(), 4);
    EXPECT_EQ(scr().cursor_col(), 7);
    EXPECT_TRUE(scr().cursor_visible());
    EXPECT_EQ(scr().cursor_shape(), shape);
    EXPECT_EQ(read_key(), key::f10);  // served, then its return code is the key
    EXPECT_EQ(served, 3);
}

TEST_F(KitTest, HotKeysAreRebound_Unbound_AndSuspendedBySwapping) {
    served = 0;
    int other = 0;
    ASSERT_EQ(bind_hot_key(key::f1, count_served, 0), 0);
    ASSERT_EQ(bind_hot_key(key::f1, [&other] { ++other; }, 0), 0);  // replaces
    keys({key::f1, key::esc});
    EXPECT_EQ(read_key(), key::esc);
    EXPECT_EQ(served, 0);
    EXPECT_EQ(other, 1);

    // Called without an argument, the swap leaves no bindings in force and hands back the old
    // ones.
    HotKeyList kept = swap_hot_key_list();
    keys({key::f1});
    EXPECT_EQ(read_key(), key::f1);  // suspended: an ordinary key
    EXPECT_EQ(other, 1);
    // A binding made while suspended lives in the temporary list only.
    ASSERT_EQ(bind_hot_key(key::alt_x, count_served, 0), 0);
    swap_hot_key_list(std::move(kept));
    keys({key::alt_x, key::f1, key::esc});
    EXPECT_EQ(read_key(), key::alt_x);
    EXPECT_EQ(read_key(), key::esc);
    EXPECT_EQ(other, 2);

    ASSERT_EQ(bind_hot_key(key::f1, nullptr, 0), 0);
    keys({key::f1});
    EXPECT_EQ(read_key(), key::f1);
}

TEST_F(KitTest, AHandlerMayQueueKeysAndUnbindItself) {
    ASSERT_EQ(bind_hot_key(key::pgdn, [] {
        queue_key(key::esc);
        queue_key(key::pgdn);
        // Unbound before the queued PgDn is read; still bound, that key would be served again
        // instead of returned.
        bind_hot_key(key::pgdn, nullptr, 0);
    }, 0), 0);
    keys({key::pgdn});
    EXPECT_EQ(read_key(), key::esc);
    EXPECT_EQ(read_key(), key::pgdn);
}

// A display with keys already typed ahead and keys the user types later.
class TypingDisplay : public screen::Display {
public:
    std::deque<std::uint16_t> typed_ahead;
    std::deque<std::uint16_t> typed_later;
    void present(const screen::TextScreen&) override {}
    std::uint16_t read_key() override {
        std::deque<std::uint16_t>& from = typed_ahead.empty() ? typed_later : typed_ahead;
        if (from.empty()) throw std::runtime_error("no keys");
        const std::uint16_t k = from.front();
        from.pop_front();
        return k;
    }
    // Reports only what was typed ahead, so draining the display while a key is ready stops before
    // typed_later.
    bool key_ready() override { return !typed_ahead.empty(); }
    void beep() override {}
};

TEST(KitTypeAhead, WaitAnyKeyDropsWhatWasTypedAheadButNotTheQueue) {
    TypingDisplay typing;
    kit::reset();
    kit::attach_display(typing);
    kit::init_video();
    typing.typed_ahead = {key::of_char('a'), key::of_char('b')};
    typing.typed_later = {key::of_char('c')};
    EXPECT_EQ(wait_any_key(), 'c');
    typing.typed_ahead = {key::of_char('d')};
    queue_key(key::of_char('e'));
    EXPECT_EQ(wait_any_key(), 'e');
    // The 'd' is dropped even though the queued 'e' could answer the wait at once.
    EXPECT_TRUE(typing.typed_ahead.empty());
    // The display is a local of this test, so the kit is reset before it goes out of scope.
    kit::reset();
}

TEST_F(KitTest, WaitAnyKeyGivesTheAsciiByteAndServesHotKeys) {
    served = 0;
    ASSERT_EQ(bind_hot_key(key::alt_x, count_served, 0), 0);
    keys({key::alt_x, key::of_char('q'), key::f1});
    EXPECT_EQ(wait_any_key(), 'q');
    EXPECT_EQ(served, 1);
    // F1 has no ASCII byte, hence 0.
    EXPECT_EQ(wait_any_key(), 0);
}

}  // namespace
