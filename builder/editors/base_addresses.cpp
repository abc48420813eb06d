#include "builder/editors/base_addresses.h"

#include <cstdint>
#include <optional>
#include <string>

#include "builder/colours.h"
#include "builder/core/checks/edited_values.h"
#include "builder/core/checks/field_checks.h"
#include "builder/core/image/base_address.h"
#include "builder/core/image/value_tables.h"
#include "builder/editors/form_conventions.h"
#include "builder/help_categories.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/form.h"
#include "kit/kit_error.h"
#include "kit/menu.h"
#include "kit/video.h"
#include "kit/window.h"
#include "screen/keys.h"

namespace builder {

namespace {

constexpr std::uint8_t idle_field_colour = 0x7A;
constexpr std::uint8_t current_field_colour = 0x3F;
constexpr std::uint8_t unchangeable_colour = 0x7A;

constexpr int summary_column = 20;
constexpr int location_column = 51;
constexpr int prefetchable_column = 64;
constexpr int exit_item = core::base_address_count;

constexpr int field_column = 20;
// Descriptions beside the fields.
constexpr int short_name_column = 22;  // location and width names
constexpr int size_name_column = 30;

int summary_row(int n) { return 2 + 2 * n; }

// The editor's working state, for as long as it is open.
struct BaseAddressEditor {
    int n = 0;
    std::uint32_t value = 0;
    core::BaseAddressType type = core::BaseAddressType::memory;
    int location = 0;
    int mem_size_index = 0;
    int io_size_index = 0;
    int width_index = 0;
    std::string location_text;
    std::string prefetchable_text;
    std::string size_text;
    std::string width_text;
    std::uint16_t end_key = 0;
    ArmedList armed;
};

// Where the memory and I/O forms put their rows.
struct FormRows {
    int size;
    int width;
};
constexpr FormRows memory_rows{9, 11};
constexpr FormRows io_rows{5, 7};
constexpr int location_row = 5;
constexpr int prefetchable_row = 7;

FormRows rows_of(const BaseAddressEditor& e) { return e.type == core::BaseAddressType::io ? io_rows : memory_rows; }

const char* size_name(const BaseAddressEditor& e) {
    return e.type == core::BaseAddressType::io ? core::io_size_names[static_cast<std::size_t>(e.io_size_index)]
                                               : core::mem_size_names[static_cast<std::size_t>(e.mem_size_index)];
}

std::uint32_t size_mask(const BaseAddressEditor& e) {
    return e.type == core::BaseAddressType::io ? core::io_size_masks[static_cast<std::size_t>(e.io_size_index)]
                                               : core::mem_size_masks[static_cast<std::size_t>(e.mem_size_index)];
}

// The type menu; the type chosen, or nothing after Esc.
std::optional<core::BaseAddressType> choose_type(const BaseAddressEditor& e) {
    kit::move_cursor_in_window(3, 1);
    kit::clear_to_window_end();
    kit::write_text("Base Address Type");
    kit::menu_begin_in_window();
    kit::menu_item(3, 20, "Memory", 'M', static_cast<int>(core::BaseAddressType::memory), 0, {}, 0,
                   help::base_address_type);
    kit::menu_item(3, 28, "I/O", 'I', static_cast<int>(core::BaseAddressType::io), 0, {}, 0, help::base_address_type);
    if (e.n != 0) {
        kit::menu_item(3, 33, "Disabled", 'D', static_cast<int>(core::BaseAddressType::disabled), 0, {}, 0,
                       help::base_address_type);
    }
    kit::menu_end(static_cast<int>(e.type), kit::menu_row, 0, 0, colour_frame, colour_hot, colour_off, colour_bar);
    const int chosen = kit::menu_run();
    if (chosen == -1) {
        if (kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
        return std::nullopt;
    }
    return static_cast<core::BaseAddressType>(chosen);
}

// The checks and lists of the fields. Each list types its choice into the
// field, or on Esc the value that was current.

int location_check(BaseAddressEditor& e, const std::string& text) {
    return refuse_or_accept(core::choose_mem_location(text), [&e](int location) {
        e.location = location;
        redraw_description(location_row, short_name_column,
                           core::mem_location_names[static_cast<std::size_t>(location)]);
    });
}

void location_list(BaseAddressEditor& e) {
    const int chosen = run_list(list_beside_field(location_row, field_column, {2, 2, 5, 34}),
                                "[ Choose Memory Location ]", core::mem_location_names.data(), e.location);
    type_into_field(std::to_string(chosen >= 0 ? chosen : e.location));
}

int size_check(BaseAddressEditor& e, const std::string& text) {
    const bool io = e.type == core::BaseAddressType::io;
    int& index = io ? e.io_size_index : e.mem_size_index;
    return refuse_or_accept(io ? core::choose_io_size(text, index) : core::choose_mem_size(text, index),
                            [&e, &index](int match) {
                                index = match;
                                redraw_description(rows_of(e).size, size_name_column, size_name(e));
                            });
}

void size_list(BaseAddressEditor& e) {
    const bool io = e.type == core::BaseAddressType::io;
    const ListPlace offsets = io ? ListPlace{-11, 2, 0, 46} : ListPlace{-10, 2, 0, 46};
    const int current = io ? e.io_size_index : e.mem_size_index;
    const int chosen =
        run_list(list_beside_field(rows_of(e).size, field_column, offsets), "[ Choose Base Address Size ]",
                 io ? core::io_size_names.data() : core::mem_size_names.data(), current);
    const int index = chosen >= 0 ? chosen : current;
    type_into_field(core::eight_hex_digits(io ? core::io_size_masks[static_cast<std::size_t>(index)]
                                              : core::mem_size_masks[static_cast<std::size_t>(index)]));
}

void draw_width_name(const BaseAddressEditor& e, int width_idx) {
    redraw_description(rows_of(e).width, short_name_column, core::width_names[static_cast<std::size_t>(width_idx)]);
}

int width_check(BaseAddressEditor& e, const std::string& text) {
    return refuse_or_accept(core::choose_width(text), [&e](int width_idx) {
        e.width_index = width_idx;
        draw_width_name(e, width_idx);
    });
}

void width_list(BaseAddressEditor& e) {
    const int chosen = run_list(list_beside_field(rows_of(e).width, field_column, {-2, 2, 0, 44}),
                                "[ Choose Pass Through Width ]", core::width_names.data(), e.width_index);
    const int index = chosen >= 0 ? chosen : e.width_index;
    type_into_field(std::to_string(index));
    draw_width_name(e, index);
}

void label(int row, int column, const char* text) { kit::print_at(row, column, colour_window, text); }

void description(int row, int column, const char* text) { kit::print_at(row, column, colour_hot, text); }

void add_field(int row, std::string& text, const char* mask, char type, kit::FieldCheck check, int help) {
    kit::form_field(row, field_column, text, mask, type, kit::start_after_text, std::move(check), help);
}

void add_size_field(BaseAddressEditor& e) {
    const int row = rows_of(e).size;
    e.size_text = core::eight_hex_digits(size_mask(e));
    description(row, size_name_column, size_name(e));
    add_field(
        row, e.size_text, "HHHHHHHH", kit::field_plain, [&e](const std::string& text) { return size_check(e, text); },
        help::memory_size);
    e.armed.attach(row, field_column, [&e] { size_list(e); });
}

void add_width_field(BaseAddressEditor& e) {
    const int row = rows_of(e).width;
    label(row, 1, "Pass Through Width");
    e.width_text = std::to_string(e.width_index);
    description(row, short_name_column, core::width_names[static_cast<std::size_t>(e.width_index)]);
    add_field(
        row, e.width_text, "<0123>", kit::field_plain, [&e](const std::string& text) { return width_check(e, text); },
        help::pass_through_width);
    e.armed.attach(row, field_column, [&e] { width_list(e); });
}

// The memory form. Base address 0 has only the location field: it is never
// prefetchable, always 64 bytes, and has no pass-through width.
void build_memory_form(BaseAddressEditor& e) {
    const std::uint32_t v = e.value;
    e.location = (v & core::base_address_below_1mb) != 0 ? 1 : 0;
    e.mem_size_index = e.n == 0 ? 2 : core::mem_size_index(v);
    e.location_text = std::to_string(e.location);
    label(location_row, 3, "Memory Location");
    description(location_row, short_name_column, core::mem_location_names[static_cast<std::size_t>(e.location)]);
    add_field(
        location_row, e.location_text, "<01>", kit::field_plain,
        [&e](const std::string& text) { return location_check(e, text); }, help::memory_location);
    e.armed.attach(location_row, field_column, [&e] { location_list(e); });
    label(prefetchable_row, 5, "Prefetchable?");
    label(memory_rows.size, 8, "Memory Size");
    if (e.n == 0) {
        e.prefetchable_text = "N";
        kit::print_at(prefetchable_row, field_column, unchangeable_colour, "N (Unchangable)");
        kit::print_at(memory_rows.size, field_column, unchangeable_colour, "64 bytes (Unchangable)");
        return;
    }
    e.prefetchable_text = (v & core::base_address_prefetchable) != 0 ? "Y" : "N";
    add_field(
        prefetchable_row, e.prefetchable_text, "Y", kit::field_upper,
        [](const std::string& text) { return refuse_or_accept(core::check_yes_no(text)); }, help::prefetchable);
    add_size_field(e);
    add_width_field(e);
}

// The form of the current type; whether it has a field to run. Base
// address 0 as I/O has none: its size is fixed and it has no width.
bool build_form(BaseAddressEditor& e) {
    if (e.type == core::BaseAddressType::disabled) return false;
    if (e.type == core::BaseAddressType::io) {
        e.io_size_index = e.n == 0 ? 4 : core::io_size_index(e.value);
        label(io_rows.size, 8, "Memory Size");
        if (e.n == 0) {
            kit::print_at(io_rows.size, field_column, unchangeable_colour, "64 bytes (Unchangable)");
            return false;
        }
    }
    kit::form_begin(idle_field_colour, current_field_colour);
    if (e.type == core::BaseAddressType::memory) {
        build_memory_form(e);
    } else {
        add_size_field(e);
        add_width_field(e);
    }
    kit::form_key_handler(form_key_routine(e.armed), &e.end_key);
    return true;
}

std::uint32_t value_from_form(const BaseAddressEditor& e) {
    core::BaseAddressChoice choice;
    choice.type = e.type;
    choice.mem_size_index = e.mem_size_index;
    choice.io_size_index = e.io_size_index;
    choice.below_1mb = e.location_text == "1";
    choice.prefetchable = core::is_yes(e.prefetchable_text);
    choice.width_index = e.width_index;
    return core::base_address_value(choice);
}

void open_editor_window(int n) {
    open_framed_window(7, 7, 21, 73, "[ Edit Base Address ]");
    kit::print_centred(1, colour_window, "Base Address " + std::to_string(n));
}

}  // namespace

void show_base_address_summary() {
    for (int i = 0; i < core::base_address_count; ++i) {
        const int r = summary_row(i);
        const std::uint32_t v = core::read_base_address(i, state.ConfigImage.base_address[static_cast<std::size_t>(i)]);
        kit::move_cursor_in_window(r, summary_column);
        kit::clear_to_line_end();
        if (core::base_address_type(i, v) == core::BaseAddressType::disabled) {
            kit::write_text("Disabled");
            continue;
        }
        const bool io = (v & core::base_address_io) != 0;
        if (io) {
            kit::write_formatted("I/O    %s  ", core::io_size_names[static_cast<std::size_t>(core::io_size_index(v))]);
        } else {
            kit::write_formatted("Memory %s  ",
                                 core::mem_size_names[static_cast<std::size_t>(core::mem_size_index(v))]);
        }
        if (i != 0) kit::write_formatted("%s ", core::width_names[static_cast<std::size_t>(core::width_index(v))]);
        if (!io) {
            kit::move_cursor_in_window(r, location_column);
            kit::write_text((v & core::base_address_below_1mb) != 0 ? "Below 1MB" : "Anywhere ");
            kit::move_cursor_in_window(r, prefetchable_column);
            kit::write_text((v & core::base_address_prefetchable) != 0 ? "  Yes" : "  No");
        }
    }
    kit::hide_cursor();
}

void edit_base_address(int n) {
    BaseAddressEditor e;
    e.n = n;
    e.value = core::read_base_address(n, state.ConfigImage.base_address[static_cast<std::size_t>(n)]);
    e.type = core::base_address_type(n, e.value);
    hide_window_of(state.base_address_menu_window);
    open_editor_window(n);
    bool accepted = false;
    for (;;) {
        const std::optional<core::BaseAddressType> chosen = choose_type(e);
        if (!chosen) break;
        if (*chosen != e.type) {
            // Nothing of the other type carries over: a new memory or I/O
            // base address starts as 1 GB, anywhere, not prefetchable, no
            // pass-through.
            e.value = 0;
            e.type = *chosen;
        }
        e.width_index = core::width_index(e.value);
        const bool has_fields = build_form(e);
        if (has_fields) {
            const int result = kit::form_run();
            if (result == -1) error_exit(exit_code::kit_failure);
            if (result != 0) break;
        }
        e.value = value_from_form(e);
        if ((has_fields && e.end_key == screen::key::f10) || confirm_form() == 'Y') {
            accepted = true;
            break;
        }
    }
    kit::close_window();
    if (accepted) {
        state.ConfigImage.base_address[static_cast<std::size_t>(n)] = core::stored_base_address(n, e.value);
    }
    kit::unhide_window(state.base_address_menu_window);
    show_base_address_summary();
}

void edit_base_addresses() {
    hide_window_of(state.edit_menu_window);
    open_framed_window(8, 2, 22, 77, "[ Base Address Menu ]");
    kit::hide_cursor();
    state.base_address_menu_window = kit::active_window_handle();
    kit::print_at(0, summary_column, colour_hot, "                  Passthrough   Memory");
    kit::print_at(1, summary_column, colour_hot, "Type     Size        Width     Location  Prefetchable");
    kit::menu_begin_in_window();
    for (int n = 0; n < core::base_address_count; ++n) {
        kit::menu_item(
            summary_row(n), 3, "Base Address " + std::to_string(n), static_cast<char>('0' + n), n, 0,
            [n] { edit_base_address(n); }, 0, help::base_address_item);
    }
    kit::menu_item(summary_row(core::base_address_count), 3, "Exit Menu", 'x', exit_item, 0, {}, 0, help::exit_menu);
    show_base_address_summary();
    kit::menu_end(0, kit::menu_column, 0, 0, colour_frame, colour_hot, colour_off, colour_bar);
    if (kit::menu_run() == -1 && kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
    kit::close_window();
    state.base_address_menu_window = 0;
    kit::unhide_window(state.edit_menu_window);
}

}  // namespace builder
