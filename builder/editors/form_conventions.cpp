#include "builder/editors/form_conventions.h"

#include <algorithm>

#include "builder/colours.h"
#include "builder/help_categories.h"
#include "builder/shell.h"
#include "kit/help.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "kit/menu.h"
#include "kit/pick_list.h"
#include "kit/prompts.h"
#include "kit/video.h"
#include "kit/window.h"
#include "screen/keys.h"

namespace builder {

namespace {

constexpr std::uint8_t hint_colour = 0x97;  // blinking white on blue
constexpr std::string_view hint_text = "Press F5 for selection list";
// The hint starts this far left of its field, on the row below it.
constexpr int hint_indent = 14;

constexpr std::uint8_t question_colour = 0x3F;
// The question on the box's first interior row, its default answer in
// yellow on cyan under the cursor.
constexpr std::string_view question_text =
    "\n Is this information correct? \x1b"
    "A>Y\b";

constexpr int lowest_list_row = 23;
constexpr int rightmost_list_column = 77;

void set_list_title(std::string_view title) { kit::set_window_title(title, kit::title_centred, colour_list_frame); }

}  // namespace

void ArmedList::attach(int field_row, int field_column, std::function<void()> list) {
    const int row = field_row + 1;
    const int column = field_column - hint_indent;
    kit::field_callbacks(
        [this, row, column, list = std::move(list)] {
            list_ = list;
            armed_ = true;
            hint_row_ = row;
            hint_column_ = column;
            kit::print_at(row, column, hint_colour, hint_text);
        },
        [this] {
            armed_ = false;
            list_ = nullptr;
            blank_hint();
        });
}

void ArmedList::blank_hint() const {
    kit::move_cursor_in_window(hint_row_, hint_column_);
    kit::clear_to_line_end();
}

std::uint16_t form_key(ArmedList& armed, bool& accept) {
    const std::uint16_t key = kit::read_key();
    if (armed.armed_ && key == screen::key::f5) {
        // The list may be disarmed by what it does; run a copy.
        const std::function<void()> list = armed.list_;
        list();
    }
    if (key == screen::key::f10) accept = true;
    return key;
}

kit::FormKeyRoutine form_key_routine(ArmedList& armed) {
    return [&armed](bool& accept) { return form_key(armed, accept); };
}

char confirm_form() {
    if (kit::open_window(20, 23, 22, 56, kit::box_single, question_colour, question_colour) == 0) {
        error_exit(exit_code::kit_failure);
    }
    add_shadow();
    kit::write_text(question_text);
    kit::flush_type_ahead();
    // The form has put back the visibility in force before it, which the
    // menus under it keep hidden; the answer is typed at the cursor, so
    // it is shown for the question alone.
    const bool cursor_was_visible = kit::screen().cursor_visible();
    kit::show_cursor();
    const char answer = kit::ask_char("YN", 'Y');
    kit::close_window();
    if (!cursor_was_visible) kit::hide_cursor();
    return answer;
}

bool run_until_accepted(const std::function<void()>& build, const std::uint16_t& end_key) {
    for (;;) {
        build();
        const int result = kit::form_run();
        if (result == -1) error_exit(exit_code::kit_failure);
        if (result != 0) return false;
        if (end_key == screen::key::f10 || confirm_form() == 'Y') return true;
    }
}

int refuse_or_accept(const std::optional<std::string>& message) {
    if (!message) return 0;
    kit::error_box(*message);
    return 1;
}

void redraw_description(int row, int column, std::string_view text) {
    kit::move_cursor_in_window(row, column);
    kit::clear_to_line_end();
    kit::print_at(row, column, colour_hot, text);
}

ListPlace keep_list_on_screen(ListPlace place) {
    const int up = std::max(0, place.bottom - lowest_list_row);
    const int left = std::max(0, place.right - rightmost_list_column);
    return {place.top - up, place.left - left, place.bottom - up, place.right - left};
}

ListPlace list_beside_field(int field_row, int field_column, ListPlace offsets) {
    const auto window = kit::find_window(kit::active_window_handle());
    const int anchor_row = (window ? window->top : 0) + field_row;
    const int anchor_column = (window ? window->left : 0) + field_column;
    return keep_list_on_screen({anchor_row + offsets.top, anchor_column + offsets.left, anchor_row + offsets.bottom,
                                anchor_column + offsets.right});
}

int run_list(ListPlace place, std::string_view title, const char* const* names, int initial) {
    kit::help_push_current();
    const int chosen = kit::pick_list(place.top, place.left, place.bottom, place.right, kit::box_single,
                                      kit::attribute_pair(colour_list_frame, colour_list), colour_list_bar, names,
                                      initial, [title] { set_list_title(title); });
    kit::help_pop();
    return chosen;
}

int run_list_menu(ListPlace place, std::string_view title, const std::vector<ListMenuItem>& items, int column) {
    kit::help_push_current();
    kit::menu_begin(place.top, place.left, place.bottom, place.right, kit::box_single,
                    kit::attribute_pair(colour_list_frame, colour_list), [title] {
                        add_shadow();
                        set_list_title(title);
                        kit::hide_cursor();
                    });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int index = static_cast<int>(i);
        // No category of their own: the field's, pushed above, stays in force.
        kit::menu_item(index, column, items[i].text, items[i].quick_select, index, 0, {}, 0, help::none);
    }
    kit::menu_end(0, kit::menu_column, 0, 0, colour_list, colour_list_hot, colour_list, colour_list_bar);
    const int chosen = kit::menu_run();
    const int error = kit::kit_error();
    kit::help_pop();
    // The menu hid the cursor; the form it was opened from goes on with it.
    kit::show_cursor();
    if (chosen == -1 && error > kit::err::escape) error_exit(exit_code::kit_failure);
    return chosen;
}

void type_into_field(std::string_view text, bool then_enter) {
    kit::queue_key(screen::key::home);
    kit::queue_keys(text);
    if (then_enter) kit::queue_key(screen::key::enter);
}

}  // namespace builder
