// Defining a menu: menu_begin, menu_item, menu_disable_item, menu_end.
#include <algorithm>
#include <cctype>
#include <new>

#include "kit/core/kit_state.h"
#include "kit/kit_error.h"
#include "kit/menu.h"
#include "kit/menus/menu_record.h"
#include "kit/window.h"
#include "kit/windows/window_drawing.h"

namespace kit {

namespace {

// Where the quick-select character shows in the text: its first occurrence
// as given, else its first in the other case; -1 when it is not there.
int quick_select_position(std::string_view text, char quick_select) {
    if (quick_select == 0) return -1;
    // The exact case wins: in "Save as", 'a' and 'A' both give 1, the latter through the search
    // below, while 'S' gives 0 and not the later 's'.
    std::size_t at = text.find(quick_select);
    if (at == std::string_view::npos) {
        const int wanted = std::tolower(static_cast<unsigned char>(quick_select));
        const auto it = std::find_if(text.begin(), text.end(), [wanted](char c) {
            return std::tolower(static_cast<unsigned char>(c)) == wanted;
        });
        if (it == text.end()) return -1;
        at = static_cast<std::size_t>(it - text.begin());
    }
    return static_cast<int>(at);
}

// Puts the menu in the one definition slot that the other calls work on. A menu already there,
// finished or not, is replaced.
int begin_menu(Menu menu) {
    try {
        state.menu.emplace(std::move(menu));
    } catch (const std::bad_alloc&) {
        state.menu.reset();
        return set_error(err::no_memory);
    }
    return set_error(err::none);
}

}  // namespace

// Opens nothing yet: the shape is checked and noted in the frame, and menu_run opens the window
// from it. The lowest byte of the attributes colours the border, bits 16 to 23 the interior.
int menu_begin(int top, int left, int bottom, int right, int box_type, std::uint32_t attributes,
               MenuRoutine open_routine) {
    if (const int error = window_shape_error(top, left, bottom, right, box_type)) return set_error(error);
    Menu menu;
    menu.own_window = true;
    menu.frame = window_of_shape(top, left, bottom, right, box_type, static_cast<std::uint8_t>(attributes & 0xFF),
                                 static_cast<std::uint8_t>(attributes >> 16 & 0xFF));
    menu.open_routine = std::move(open_routine);
    return begin_menu(std::move(menu));
}

int menu_begin_in_window() {
    // This checks only that some window is active; menu_run uses the one active at the time it is
    // called.
    if (!active_window()) return set_error(err::no_active_window);
    return begin_menu(Menu{});
}

// Adds to a menu that has begun and not ended. Whether the item fits its window is left to
// menu_run, which knows the interior's size.
int menu_item(int row, int column, std::string_view text, char quick_select, int tag, int flags,
              MenuRoutine select_routine, std::uint16_t hot_key, int help_category) {
    if (!state.menu || state.menu->ended) return set_error(err::no_menu_begin);
    if (row < 0 || column < 0) return set_error(err::invalid_coordinates);
    try {
        // Built in full before it joins the list, so that running out of memory leaves the items
        // as they were.
        MenuItem item;
        item.row = row;
        item.column = column;
        item.text = std::string(text);
        item.quick_select = quick_select;
        // Used for highlighting; a character missing from the text gives -1 but still chooses the
        // item when typed.
        item.quick_select_at = quick_select_position(text, quick_select);
        item.tag = tag;
        item.flags = flags;
        item.select_routine = std::move(select_routine);
        item.hot_key = hot_key;
        item.help_category = help_category;
        state.menu->items.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        return set_error(err::no_memory);
    }
    return set_error(err::none);
}

// Works before and after menu_end, until menu_run takes the menu out of the slot. Where items
// share a tag, the first one alone is disabled.
int menu_disable_item(int tag) {
    if (!state.menu) return set_error(err::no_menu);
    auto& items = state.menu->items;
    const auto found = std::find_if(items.begin(), items.end(), [tag](const MenuItem& i) { return i.tag == tag; });
    if (found == items.end()) return set_error(err::invalid_tag);
    found->flags |= item_disabled;
    return set_error(err::none);
}

// All checks come before the first change, so after an error the menu is still open: items can be
// added and menu_end called again.
int menu_end(int initial_tag, int kind, int bar_width, int text_offset, std::uint8_t item_attr,
             std::uint8_t quick_select_attr, std::uint8_t unavailable_attr, std::uint8_t bar_attr) {
    if (!state.menu || state.menu->ended) return set_error(err::no_menu_begin);
    Menu& menu = *state.menu;
    if (menu.items.empty()) return set_error(err::no_menu_items);
    if (bar_width < 0 || text_offset < 0) return set_error(err::invalid_coordinates);
    // The tag has to exist, but its item may be disabled; menu_run then starts on the next
    // selectable one.
    if (std::none_of(menu.items.begin(), menu.items.end(), [initial_tag](const MenuItem& i) { return i.tag == initial_tag; })) {
        return set_error(err::invalid_tag);
    }
    // From here on menu_item refuses further items, and menu_run accepts the menu.
    menu.ended = true;
    menu.initial_tag = initial_tag;
    menu.kind = kind;
    // A width of 0 makes the bar as wide as each item's own text.
    menu.bar_width = bar_width;
    menu.text_offset = text_offset;
    menu.item_attr = item_attr;
    menu.quick_select_attr = quick_select_attr;
    menu.unavailable_attr = unavailable_attr;
    menu.bar_attr = bar_attr;
    return set_error(err::none);
}

}  // namespace kit
