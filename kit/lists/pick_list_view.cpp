/*
 * Draws a column of texts in the active window and moves a bar over it until Enter or Esc.
 * run_list_view hides the cursor and hands over to a ListView, which scrolls, draws and reads a
 * key on each pass. The caller opens the window beforehand, calls list_window_on_top if a routine
 * of its own ran in between, and ends with close_list_window.
 */
#include "kit/lists/pick_list_view.h"

#include <algorithm>
#include <cctype>

#include "kit/core/kit_state.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "kit/video.h"
#include "kit/window.h"
#include "screen/keys.h"

namespace kit {

namespace {

namespace key = screen::key;

// The mask takes the character out of a key code and keeps the value in the range tolower accepts.
int lower(int ch) { return std::tolower(ch & 0xFF); }

// Refers to the caller's texts without copying them, so they must outlive it. The window's size is
// read once, in the constructor. While it runs, bar_ stays within 0 to count_ - 1, which needs at
// least one text; run_list_view sees to that.
class ListView {
public:
    ListView(const std::vector<std::string>& texts, const ListLook& look)
        : texts_(texts), look_(look), count_(static_cast<int>(texts.size())) {
        const Window* w = active_window();
        rows_ = w ? w->interior_rows() : 0;
        columns_ = w ? w->interior_columns() : 0;
        std::size_t widest = 0;
        for (const std::string& t : texts_) widest = std::max(widest, t.size());
        // A blank before each text when the widest one still fits with it.
        margin_ = static_cast<int>(widest) < columns_ ? 1 : 0;
    }

    int run(int initial) {
        bar_ = initial >= 0 && initial < count_ ? initial : 0;
        for (;;) {
            // Scrolling has to come before drawing, which shows the rows from top_ on and expects
            // the bar among them.
            scroll_to_bar();
            draw();
            const std::uint16_t k = read_key();
            if (k == key::esc) return -1;
            if (k == key::enter) return bar_;
            if (k == key::up) {
                bar_ = std::max(0, bar_ - 1);
            } else if (k == key::down) {
                bar_ = std::min(count_ - 1, bar_ + 1);
            } else if (k == key::pgup) {
                bar_ = std::max(0, bar_ - rows_);
            } else if (k == key::pgdn) {
                bar_ = std::min(count_ - 1, bar_ + rows_);
            } else if (k == key::home) {
                bar_ = 0;
            } else if (k == key::end) {
                bar_ = count_ - 1;
            } else if ((k & 0xFF) > ' ' && (k & 0xFF) < 0x7F) {
                jump_to(lower(k));
            }
        }
    }

private:
    void scroll_to_bar() {
        if (bar_ < top_) top_ = bar_;
        // Scrolls just far enough: with 10 rows and top_ at 0, moving the bar to 10 makes top_ 1.
        if (bar_ >= top_ + rows_) top_ = bar_ - rows_ + 1;
    }

    void jump_to(int ch) {
        // Starts after the bar, so that pressing a key again goes on to the next match. With 5
        // texts and the bar on 3 the order is 4, 0, 1, 2, 3; without a match the bar stays.
        for (int step = 1; step <= count_; ++step) {
            const int i = (bar_ + step) % count_;
            const std::string& t = texts_[static_cast<std::size_t>(i)];
            if (!t.empty() && lower(static_cast<unsigned char>(t[0])) == ch) {
                bar_ = i;
                return;
            }
        }
    }

    std::uint8_t bar_attr() const {
        // On a monochrome screen the bar is the texts' own colours swapped,
        // so that it always stands out.
        return state.video.monochrome ? selection_attribute(monochrome_attribute(look_.text_attr)) : look_.bar_attr;
    }

    void draw() {
        const std::string blank(static_cast<std::size_t>(columns_), ' ');
        for (int r = 0; r < rows_; ++r) {
            const int i = top_ + r;
            const std::uint8_t attr = i == bar_ ? bar_attr() : look_.text_attr;
            // The blank row wipes out whatever longer text stood there before scrolling, and gives
            // the bar its full width.
            print_at(r, 0, attr, blank);
            if (i < count_) print_at(r, margin_, attr, texts_[static_cast<std::size_t>(i)]);
        }
        move_cursor_in_window(bar_ - top_, 0);
    }

    const std::vector<std::string>& texts_;
    ListLook look_;
    int count_;
    int rows_ = 0;
    int columns_ = 0;
    int margin_ = 0;
    int top_ = 0;
    int bar_ = 0;
};

}  // namespace

int run_list_view(const std::vector<std::string>& texts, int initial, const ListLook& look) {
    // No error code is set here; -1 looks the same as Esc to the caller.
    if (texts.empty() || !active_window()) return -1;
    const bool cursor_was_visible = state.screen.cursor_visible();
    hide_cursor();
    const int chosen = ListView(texts, look).run(initial);
    state.screen.set_cursor_visible(cursor_was_visible);
    return chosen;
}

bool list_window_on_top(int handle) {
    // Tries to activate the window only when it exists and is not active already; activate_window
    // returns 0 on success.
    if (find_window(handle) && (active_window_handle() == handle || activate_window(handle) == 0)) return true;
    set_error(err::no_active_window);
    return false;
}

void close_list_window(int handle) {
    // close_window acts on the active window, so the list's own must be active first; if that
    // fails, nothing is closed.
    if (find_window(handle) && (active_window_handle() == handle || activate_window(handle) == 0)) close_window();
}

}  // namespace kit
