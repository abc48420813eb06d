/*
 * Keeps the current help category and a small stack of saved ones in the shared state. Callers
 * push a category before something that may change it and pop to make it current again, or drop
 * the entry to keep the change.
 */
#include "kit/help/help_category.h"

#include "kit/core/kit_state.h"

namespace kit {

int current_help_category() { return state.help.current; }

void make_help_category_current(int category) { state.help.current = category; }

void record_help_category_in_window(int category) {
    if (Window* w = active_window()) w->help_category = category;
}

bool push_help_category(int category) {
    HelpCategories& h = state.help;
    // top is the index of the last entry, so with 20 entries it is 19 and a push is refused.
    if (h.top + 1 >= help_stack_size) return false;
    // Entries have 16 bits: only categories from -32768 to 32767 come back unchanged.
    h.stack[static_cast<std::size_t>(++h.top)] = static_cast<std::int16_t>(category);
    return true;
}

bool pop_help_category() {
    HelpCategories& h = state.help;
    if (h.top < 0) return false;
    h.current = h.stack[static_cast<std::size_t>(h.top--)];
    return true;
}

bool drop_help_category() {
    HelpCategories& h = state.help;
    if (h.top < 0) return false;
    --h.top;
    return true;
}

void clear_help_categories() { state.help = HelpCategories{}; }

int help_category_to_show() {
    const HelpCategories& h = state.help;
    if (h.current != 0) return h.current;
    for (int i = h.top; i >= 0; --i) {
        if (h.stack[static_cast<std::size_t>(i)] != 0) return h.stack[static_cast<std::size_t>(i)];
    }
    return 0;
}

}  // namespace kit
