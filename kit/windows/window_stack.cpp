// Opening, closing, activating, hiding and showing windows.
#include <algorithm>
#include <new>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"
#include "kit/window.h"
#include "kit/windows/window_drawing.h"

namespace kit {

namespace {

// Gives end() when no window has the handle; the iterator holds only until the vector changes.
std::vector<Window>::iterator find_in(std::vector<Window>& windows, int handle) {
    return std::find_if(windows.begin(), windows.end(), [handle](const Window& w) { return w.handle == handle; });
}

}  // namespace

// Takes effect for windows opened later; those already drawn keep their cells.
std::uint8_t set_fill_character(std::uint8_t ch) {
    const std::uint8_t before = state.fill_character;
    state.fill_character = ch;
    set_error(err::none);
    return before;
}

int open_window(int top, int left, int bottom, int right, int box_type, std::uint8_t border_attr,
                std::uint8_t window_attr) {
    if (const int error = window_shape_error(top, left, bottom, right, box_type)) {
        set_error(error);
        return 0;
    }
    Window w = window_of_shape(top, left, bottom, right, box_type, border_attr, window_attr);
    if (!memory_available(bytes_to_show(w))) {
        set_error(err::no_memory);
        return 0;
    }
    try {
        // Room in the stack is made before anything is drawn, so the push_back below cannot throw
        // and leave a drawn window without a record.
        state.windows.reserve(state.windows.size() + 1);
        keep_beneath(w);
    } catch (const std::bad_alloc&) {
        set_error(err::no_memory);
        return 0;
    }
    draw_border(w);
    fill_interior(w, state.fill_character, window_attr);
    // A handle is taken only after the steps that can be refused, so a failed open uses none up.
    w.handle = ++state.last_handle;
    state.windows.push_back(std::move(w));
    show_window_cursor(state.windows.back());
    set_error(err::none);
    return state.windows.back().handle;
}

int close_window() {
    if (state.windows.empty()) return set_error(err::no_active_window);
    // The last entry is the topmost window, so what it saved beneath itself is still what belongs
    // there.
    take_off(state.windows.back());
    state.windows.pop_back();
    active_window_changed();
    return set_error(err::none);
}

int activate_window(int handle) {
    auto found = find_in(state.windows, handle);
    if (found == state.windows.end()) return set_error(err::not_found);
    if (found + 1 == state.windows.end()) {
        active_window_changed();
        return set_error(err::none);
    }
    // Bringing a window to the top: everything from it upwards comes off,
    // then the others go back in their order and the window last.
    const auto from = static_cast<std::size_t>(found - state.windows.begin());
    if (!memory_available(bytes_to_show(*found))) return set_error(err::no_memory);
    try {
        // Top first: each take_off puts back what was on the screen when that window went on,
        // which fits only once the windows above it are gone. With four windows and from at 1 the
        // loop runs over 3, 2 and 1.
        for (std::size_t i = state.windows.size(); i-- > from;) take_off(state.windows[i]);
        // A stack of handles 1, 2, 3, 4 with from at 1 becomes 1, 3, 4, 2.
        std::rotate(state.windows.begin() + static_cast<std::ptrdiff_t>(from),
                    state.windows.begin() + static_cast<std::ptrdiff_t>(from) + 1, state.windows.end());
        // Goes up the stack, since put_on saves afresh what now lies beneath a window, shadows of
        // lower ones included.
        for (std::size_t i = from; i < state.windows.size(); ++i) put_on(state.windows[i]);
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    active_window_changed();
    return set_error(err::none);
}

int hide_window() {
    if (state.windows.empty()) return set_error(err::no_active_window);
    try {
        state.hidden.reserve(state.hidden.size() + 1);
        // take_off leaves the window's cells in own, and they travel with the record into hidden
        // until unhide_window draws them.
        take_off(state.windows.back());
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    state.hidden.push_back(std::move(state.windows.back()));
    state.windows.pop_back();
    active_window_changed();
    return set_error(err::none);
}

int unhide_window(int handle) {
    if (find_in(state.windows, handle) != state.windows.end()) return set_error(err::window_not_hidden);
    if (state.hidden.empty()) return set_error(err::no_hidden_windows);
    auto found = find_in(state.hidden, handle);
    if (found == state.hidden.end()) return set_error(err::not_found);
    if (!memory_available(bytes_to_show(*found))) return set_error(err::no_memory);
    try {
        state.windows.reserve(state.windows.size() + 1);
        put_on(*found);
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    // The record is moved out first, as erase removes the entry found points to.
    state.windows.push_back(std::move(*found));
    state.hidden.erase(found);
    active_window_changed();
    return set_error(err::none);
}

int active_window_handle() {
    set_error(state.windows.empty() ? err::no_active_window : err::none);
    return state.windows.empty() ? 0 : state.windows.back().handle;
}

// Looks among the shown windows first, then the hidden ones, which keep their corners while off
// the screen; the position takes in the border too.
std::optional<WindowPosition> find_window(int handle) {
    auto found = find_in(state.windows, handle);
    if (found == state.windows.end()) {
        found = find_in(state.hidden, handle);
        if (found == state.hidden.end()) {
            set_error(err::not_found);
            return std::nullopt;
        }
    }
    set_error(err::none);
    return WindowPosition{found->top, found->left, found->bottom, found->right};
}

}  // namespace kit
