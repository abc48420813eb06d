// Running a menu: drawing its items and moving the bar until one is chosen.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "kit/core/kit_state.h"
#include "kit/help/help_category.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "kit/menu.h"
#include "kit/menus/menu_record.h"
#include "kit/windows/window_drawing.h"
#include "kit/window.h"
#include "screen/keys.h"

namespace kit {

namespace {

int bar_width_of(const Menu& menu, const MenuItem& item) {
    return menu.bar_width != 0 ? menu.bar_width : static_cast<int>(item.text.size());
}

bool fits(const Menu& menu, const MenuItem& item, int rows, int columns) {
    const int end = std::max(bar_width_of(menu, item), menu.text_offset + static_cast<int>(item.text.size()));
    return item.row < rows && item.column + end <= columns;
}

void draw_item(const Menu& menu, const MenuItem& item, bool under_bar) {
    const int width = bar_width_of(menu, item);
    std::uint8_t attr = menu.item_attr;
    if (!item.selectable()) attr = menu.unavailable_attr;
    if (under_bar) {
        // On a monochrome screen the bar is the item's own colours swapped,
        // so that it always stands out from the items.
        attr = state.video.monochrome ? selection_attribute(monochrome_attribute(menu.item_attr)) : menu.bar_attr;
    }
    if (width > static_cast<int>(item.text.size())) print_at(item.row, item.column, attr, std::string(static_cast<std::size_t>(width), ' '));
    print_at(item.row, item.column + menu.text_offset, attr, item.text);
    if (!under_bar && item.selectable() && item.quick_select_at >= 0) {
        print_at(item.row, item.column + menu.text_offset + item.quick_select_at, menu.quick_select_attr,
                 std::string_view(&item.text[static_cast<std::size_t>(item.quick_select_at)], 1));
    }
    // Marked for a display that cannot tell them by their colours: mapped
    // to monochrome, the quick-select colour and the item colour become one.
    if (const Window* w = active_window(); w && !under_bar && item.selectable()) {
        const int text_column = item.column + menu.text_offset;
        if (menu.kind & menu_marked_items) {
            mark_interior(*w, item.row, text_column, static_cast<int>(item.text.size()));
        } else if (item.quick_select_at >= 0) {
            mark_interior(*w, item.row, text_column + item.quick_select_at, 1);
        }
    }
}

void draw_items(const Menu& menu) {
    for (const MenuItem& item : menu.items) draw_item(menu, item, false);
}

// The next selectable item in list order, going round.
std::size_t step(const Menu& menu, std::size_t from, int by) {
    const std::size_t n = menu.items.size();
    std::size_t i = from;
    for (std::size_t tries = 0; tries < n; ++tries) {
        i = by > 0 ? (i + 1) % n : (i + n - 1) % n;
        if (menu.items[i].selectable()) return i;
    }
    return from;
}

// The nearest selectable item in a direction on the screen, or `from`.
// Up and Down go to the nearest row that way, then the nearest column; Left
// and Right keep to the nearest row, then take the nearest column that way,
// as the eye reads lines of text.
std::size_t nearest(const Menu& menu, std::size_t from, int row_step, int column_step) {
    const MenuItem& here = menu.items[from];
    std::size_t best = from;
    long best_distance = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        if (i == from || !item.selectable()) continue;
        const int rows = item.row - here.row;
        const int columns = item.column - here.column;
        const int along = row_step != 0 ? rows * row_step : columns * column_step;
        if (along <= 0) continue;
        const long first = row_step != 0 ? along : std::abs(rows);
        const long second = row_step != 0 ? std::abs(columns) : along;
        const long distance = first * 1000 + second;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

std::size_t first_selectable(const Menu& menu, std::size_t from) {
    return menu.items[from].selectable() ? from : step(menu, from, 1);
}

// The item a key chooses by its quick-select character or hot key.
std::optional<std::size_t> chosen_by_key(const Menu& menu, std::uint16_t key) {
    const int typed = std::tolower(key & 0xFF);
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& item = menu.items[i];
        if (!item.selectable()) continue;
        if (item.hot_key != 0 && item.hot_key == key) return i;
        if (item.quick_select != 0 && typed != 0 && std::tolower(static_cast<unsigned char>(item.quick_select)) == typed) return i;
    }
    return std::nullopt;
}

// Brings the menu's window back on top after a select routine, which may
// have hidden it, shown others or left another one active.
void bring_back(int handle) {
    if (active_window_handle() == handle) return;
    if (unhide_window(handle) != 0) activate_window(handle);
}

int failed(int code) {
    set_error(code);
    return -1;
}

int ended_with(int tag) {
    set_error(err::none);
    return tag;
}

struct Ending {
    bool ended = false;
    int result = -1;
};

Ending choose(const Menu& menu, std::size_t index, int handle) {
    const MenuItem& item = menu.items[index];
    if (!item.select_routine) return {true, ended_with(item.tag)};
    const MenuRoutine routine = item.select_routine;
    const bool pushed = push_help_category(current_help_category());
    routine();
    if (pushed) pop_help_category();
    // A routine that closed the menu's window leaves nowhere to go on in.
    if (!find_window(handle)) return {true, failed(err::no_active_window)};
    bring_back(handle);
    draw_items(menu);
    if (item.flags & item_ends_menu) return {true, ended_with(item.tag)};
    return {};
}

int run(const Menu& menu, int handle) {
    std::size_t bar = 0;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        if (menu.items[i].tag == menu.initial_tag) {
            bar = i;
            break;
        }
    }
    bar = first_selectable(menu, bar);
    const int direction = menu.kind & 3;
    const bool across = direction == menu_row || direction == menu_any_arrow;
    const bool down = direction != menu_row;
    draw_items(menu);
    for (;;) {
        const MenuItem& item = menu.items[bar];
        make_help_category_current(item.help_category);
        draw_item(menu, item, true);
        move_cursor_in_window(item.row, item.column);
        const std::uint16_t key = read_key();
        std::size_t next = bar;
        if (key == screen::key::esc) {
            draw_item(menu, item, false);
            return failed(err::escape);
        } else if (key == screen::key::enter) {
            const Ending ending = choose(menu, bar, handle);
            if (ending.ended) return ending.result;
            continue;
        } else if (key == screen::key::home) {
            next = first_selectable(menu, 0);
        } else if (key == screen::key::end) {
            next = step(menu, 0, -1);
        } else if ((key == screen::key::up && down) || (key == screen::key::left && across)) {
            next = direction == menu_any_arrow ? nearest(menu, bar, key == screen::key::up ? -1 : 0, key == screen::key::left ? -1 : 0)
                                               : step(menu, bar, -1);
        } else if ((key == screen::key::down && down) || (key == screen::key::right && across)) {
            next = direction == menu_any_arrow ? nearest(menu, bar, key == screen::key::down ? 1 : 0, key == screen::key::right ? 1 : 0)
                                               : step(menu, bar, 1);
        } else if (const auto hit = chosen_by_key(menu, key)) {
            next = *hit;
            if (!(menu.kind & menu_quick_select_moves_only)) {
                draw_item(menu, item, false);
                bar = next;
                draw_item(menu, menu.items[bar], true);
                make_help_category_current(menu.items[bar].help_category);
                const Ending ending = choose(menu, bar, handle);
                if (ending.ended) return ending.result;
                continue;
            }
        }
        if (next != bar) {
            draw_item(menu, item, false);
            bar = next;
        }
    }
}

}  // namespace

int menu_run() {
    if (!state.menu) return failed(err::no_menu);
    if (!state.menu->ended) return failed(err::no_menu_end);
    // The menu leaves the definition slot, so that its select routines may
    // define and run menus of their own.
    const Menu menu = std::move(*state.menu);
    state.menu.reset();
    if (std::none_of(menu.items.begin(), menu.items.end(), [](const MenuItem& i) { return i.selectable(); })) {
        return failed(err::no_selectable_items);
    }
    const Window* inside = menu.own_window ? &menu.frame : active_window();
    if (!inside) return failed(err::no_active_window);
    const int rows = inside->interior_rows();
    const int columns = inside->interior_columns();
    if (!std::all_of(menu.items.begin(), menu.items.end(), [&](const MenuItem& i) { return fits(menu, i, rows, columns); })) {
        return failed(err::invalid_coordinates);
    }
    int handle = 0;
    if (menu.own_window) {
        const Window& f = menu.frame;
        handle = open_window(f.top, f.left, f.bottom, f.right, f.box, f.border_attr, f.window_attr);
        if (handle == 0) return -1;
        if (menu.open_routine) menu.open_routine();
    } else {
        handle = active_window_handle();
    }
    const int result = run(menu, handle);
    const int error = state.error;
    if (menu.own_window && find_window(handle)) {
        bring_back(handle);
        close_window();
    }
    set_error(error);
    return result;
}

}  // namespace kit
