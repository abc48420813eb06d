/*
 * Shows a null-terminated array of texts in a window of its own and returns the index chosen, or
 * -1 with the reason in the error code. The texts are copied and checked before the window opens;
 * then the open routine runs, the window is brought back on top, and run_list_view does the
 * choosing.
 */
#include "kit/pick_list.h"

#include <new>
#include <string>
#include <vector>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"
#include "kit/lists/pick_list_view.h"
#include "kit/window.h"

namespace kit {

int pick_list(int top, int left, int bottom, int right, int box_type, std::uint32_t attributes,
              std::uint8_t bar_attr, const char* const* texts, int initial, ListOpenRoutine open_routine) {
    std::vector<std::string> entries;
    try {
        for (const char* const* t = texts; t && *t; ++t) entries.emplace_back(*t);
    } catch (const std::bad_alloc&) {
        set_error(err::no_memory);
        return -1;
    }
    // A null array ends up here as well.
    if (entries.empty()) {
        set_error(err::no_menu_items);
        return -1;
    }
    const auto window_attr = static_cast<std::uint8_t>(attributes >> 16 & 0xFF);
    const int handle = open_window(top, left, bottom, right, box_type, static_cast<std::uint8_t>(attributes & 0xFF),
                                   window_attr);
    if (handle == 0) return -1;
    if (open_routine) open_routine();
    if (!list_window_on_top(handle)) return -1;
    const int chosen = run_list_view(entries, initial, ListLook{window_attr, bar_attr});
    close_list_window(handle);
    // Set after the closing, so that this is the code the caller reads.
    set_error(chosen < 0 ? err::escape : err::none);
    return chosen;
}

}  // namespace kit
