/*
 * Holds the one global state, with helpers for its last error, its active window and its memory
 * budget.
 */
#include "kit/core/kit_state.h"

namespace kit {

State state;

int set_error(int code) {
    state.error = code;
    return code;
}

Window* active_window() { return state.windows.empty() ? nullptr : &state.windows.back(); }

bool memory_available(std::size_t bytes) {
    if (state.memory_limit == 0) return true;
    // No running total is kept: the sum is made anew from the counted screen copies and both
    // window lists.
    std::size_t held = state.screen_copies * sizeof(screen::Cell) * screen::rows * screen::columns;
    for (const Window& w : state.windows) held += w.held_bytes();
    for (const Window& w : state.hidden) held += w.held_bytes();
    return held + bytes <= state.memory_limit;
}

}  // namespace kit
