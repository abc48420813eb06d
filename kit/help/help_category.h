#pragma once
// The current help category and the help stack. Menus and windows move the
// current category as the bar and the active window move; the help engine
// shows the category these rules leave in force.
#include <array>
#include <cstdint>

namespace kit {

inline constexpr int help_stack_size = 20;

struct HelpCategories {
    int current = 0;
    std::array<std::int16_t, help_stack_size> stack{};
    int top = -1;  // -1: empty
};

int current_help_category();
// Makes a category current without recording it in any window.
void make_help_category_current(int category);
// Records a category in the active window (0 = none); when that window is
// active again later, its category becomes current.
void record_help_category_in_window(int category);

// The stack; false when full (push) or empty (pop, drop), nothing changed.
bool push_help_category(int category);
// The top entry becomes current and is removed.
bool pop_help_category();
// The top entry is removed, the current category stays.
bool drop_help_category();
void clear_help_categories();

// The category the help key shows: the current one when not 0, else the
// first non-zero entry from the top of the stack down, else 0.
int help_category_to_show();

}  // namespace kit
