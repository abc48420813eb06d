/*
 * Lets the user change the image's base addresses one at a time, from a menu with a summary of
 * their current values beside it. Picking one decodes its stored value, asks for a type and builds
 * the form for that type; the form's entry is encoded back into a value after each pass. The image
 * is written only once the user accepts, and the summary is then drawn again. Field checks and F5
 * lists keep references to the editor's working state, so that state must outlive the form run.
 */
#include "builder/editors/base_addresses.h"

#include <cstdint>
#include <optional>
#include <string>

#include "builder/colours.h"
#include "builder/core/fields/base_address_fields.h"
#include "builder/core/fields/field_text.h"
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
// The base addresses use their own numbers, 0 to 4, as menu tags, so the count is the first tag
// left for the exit item.
constexpr int exit_item = core::base_address_count;

constexpr int field_column = 20;
// Descriptions beside the fields.
constexpr int short_name_column = 22;  // location and width names
constexpr int size_name_column = 30;

// Rows 0 and 1 hold the headings, and the entries stand two rows apart: base address 0 is on row
// 2, base address 4 on row 10, and the exit item, passed as 5, on row 12.
int summary_row(int n) { return 2 + 2 * n; }

// The editor's working state, for as long as it is open: the base address,
// the value the form starts from, and the form's entry.
struct BaseAddressEditor {
    int n = 0;
    // Encoded form of the base address. It is refreshed from the entry after each pass, so
    // answering N to the question and keeping the type brings back what was entered.
    std::uint32_t value = 0;
    core::BaseAddressType type = core::BaseAddressType::memory;
    core::BaseAddressEntry entry;
    // Set through the pointer handed to form_key_handler, so it says something only after a form
    // has run.
    std::uint16_t end_key = 0;
    ArmedList armed;
};

using Row = core::BaseAddressRow;

// Where the memory and I/O forms put their rows.
struct FormRows {
    int size;
    int width;
};
// Location and prefetchable take rows 5 and 7 of the memory form, which pushes size and width down
// to 9 and 11. The I/O form has neither, so its size starts at row 5.
constexpr FormRows memory_rows{9, 11};
constexpr FormRows io_rows{5, 7};
constexpr int location_row = 5;
constexpr int prefetchable_row = 7;

bool is_io(const BaseAddressEditor& e) { return e.type == core::BaseAddressType::io; }
FormRows rows_of(const BaseAddressEditor& e) { return is_io(e) ? io_rows : memory_rows; }
Row size_row(const BaseAddressEditor& e) { return is_io(e) ? Row::io_size : Row::memory_size; }

// The type menu; the type chosen, or nothing after Esc.
std::optional<core::BaseAddressType> choose_type(const BaseAddressEditor& e) {
    // Clearing from row 3 down removes the form of an earlier pass, while the base address title
    // on row 1 stays.
    kit::move_cursor_in_window(3, 1);
    kit::clear_to_window_end();
    kit::write_text("Base Address Type");
    kit::menu_begin_in_window();
    kit::menu_item(3, 20, "Memory", 'M', static_cast<int>(core::BaseAddressType::memory), 0, {}, 0,
                   help::base_address_type);
    kit::menu_item(3, 28, "I/O", 'I', static_cast<int>(core::BaseAddressType::io), 0, {}, 0, help::base_address_type);
    // Base address 0 is not offered the disabled type.
    if (e.n != 0) {
        kit::menu_item(3, 33, "Disabled", 'D', static_cast<int>(core::BaseAddressType::disabled), 0, {}, 0,
                       help::base_address_type);
    }
    // The item tags are the enum's own values, so the bar starts on the current type and the
    // chosen tag converts straight back into a type.
    kit::menu_end(static_cast<int>(e.type), kit::menu_row, 0, 0, colour_frame, colour_hot, colour_off, colour_bar);
    const int chosen = kit::menu_run();
    if (chosen == -1) {
        if (kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
        return std::nullopt;
    }
    return static_cast<core::BaseAddressType>(chosen);
}

void label(int row, int column, const char* text) { kit::print_at(row, column, colour_window, text); }

void description(int row, int column, const char* text) { kit::print_at(row, column, colour_hot, text); }

// A field of core::base_address_fields at a row of the form, with its
// description (if it has one) at `name_column`: the field's check, then its
// description drawn again.
void add_field(BaseAddressEditor& e, Row which, int row, int name_column, int help) {
    const core::BaseAddressField& field = core::base_address_field(which);
    // The check runs later, during the form run, when this function has returned. The editor and
    // the field's row are captured by reference and must still exist then; the screen position is
    // copied. The choice name is asked for only after the check has accepted the text, so that it
    // matches the entry as it then stands.
    kit::FieldCheck check = [&e, &field, row, name_column](const std::string& text) {
        if (const auto refused = field.check(e.entry, text)) return refuse_or_accept(refused);
        if (field.choice_name) redraw_description(row, name_column, field.choice_name(e.entry));
        return 0;
    };
    if (field.choice_name) description(row, name_column, field.choice_name(e.entry));
    kit::form_field(row, field_column, e.entry.*field.text, field.mask,
                    field.upper ? kit::field_upper : kit::field_plain, kit::start_after_text, std::move(check), help);
}

// The lists of the fields. Each types its choice into the field, or on Esc
// the value that was current.

void location_list(BaseAddressEditor& e) {
    // The offsets count from the field's place on the screen. With the editor window at row 7,
    // column 7, the field at row 5, column 20 gives the anchor 12, 27, so the list covers rows 14
    // to 17 and columns 29 to 61, which needs no shifting.
    const int chosen = run_list(list_beside_field(location_row, field_column, {2, 2, 5, 34}),
                                "[ Choose Memory Location ]", core::mem_location_names.data(), e.entry.location);
    type_into_field(std::to_string(chosen >= 0 ? chosen : e.entry.location));
}

void size_list(BaseAddressEditor& e) {
    const bool io = is_io(e);
    // Both lists open upwards and end on the field's own screen row: for memory that is rows 6 to
    // 16, for I/O rows 1 to 12.
    const ListPlace offsets = io ? ListPlace{-11, 2, 0, 46} : ListPlace{-10, 2, 0, 46};
    const int current = io ? e.entry.io_size_index : e.entry.mem_size_index;
    const int chosen =
        run_list(list_beside_field(rows_of(e).size, field_column, offsets), "[ Choose Base Address Size ]",
                 io ? core::io_size_names.data() : core::mem_size_names.data(), current);
    const int index = chosen >= 0 ? chosen : current;
    // The field holds a size mask in hex, not a list index, so the index is looked up in the mask
    // table of the current type before it is typed.
    type_into_field(core::eight_hex_digits(io ? core::io_size_masks[static_cast<std::size_t>(index)]
                                              : core::mem_size_masks[static_cast<std::size_t>(index)]));
}

void width_list(BaseAddressEditor& e) {
    const int chosen = run_list(list_beside_field(rows_of(e).width, field_column, {-2, 2, 0, 44}),
                                "[ Choose Pass Through Width ]", core::width_names.data(), e.entry.width_index);
    const int index = chosen >= 0 ? chosen : e.entry.width_index;
    type_into_field(std::to_string(index));
    // The typed keys are only queued and no Enter follows them, so the field's check has not run
    // yet. Drawing the name here shows the new choice at once.
    redraw_description(rows_of(e).width, short_name_column, core::width_names[static_cast<std::size_t>(index)]);
}

void add_size_field(BaseAddressEditor& e) {
    const int row = rows_of(e).size;
    add_field(e, size_row(e), row, size_name_column, help::memory_size);
    // The list is attached to the field defined last, so this call must directly follow the one
    // that adds the field.
    e.armed.attach(row, field_column, [&e] { size_list(e); });
}

void add_width_field(BaseAddressEditor& e) {
    const int row = rows_of(e).width;
    label(row, 1, "Pass Through Width");
    add_field(e, Row::width, row, short_name_column, help::pass_through_width);
    e.armed.attach(row, field_column, [&e] { width_list(e); });
}

// The memory form. Base address 0 has only the location field: it is never
// prefetchable, always 64 bytes, and has no pass-through width.
void build_memory_form(BaseAddressEditor& e) {
    label(location_row, 3, "Memory Location");
    add_field(e, Row::location, location_row, short_name_column, help::memory_location);
    e.armed.attach(location_row, field_column, [&e] { location_list(e); });
    label(prefetchable_row, 5, "Prefetchable?");
    label(memory_rows.size, 8, "Memory Size");
    if (!core::form_has_field(e.entry, Row::prefetchable)) {
        kit::print_at(prefetchable_row, field_column, unchangeable_colour, "N (Unchangable)");
        kit::print_at(memory_rows.size, field_column, unchangeable_colour, "64 bytes (Unchangable)");
        return;
    }
    add_field(e, Row::prefetchable, prefetchable_row, 0, help::prefetchable);
    add_size_field(e);
    add_width_field(e);
}

// The form of the current type; whether it has a field to run. Base
// address 0 as I/O has none: its size is fixed and it has no width.
bool build_form(BaseAddressEditor& e) {
    // The entry is rebuilt from the value on every pass, so the form shows what the previous pass
    // encoded, or the defaults after a change of type.
    e.entry = core::base_address_entry(e.n, e.type, e.value);
    if (e.type == core::BaseAddressType::disabled) return false;
    if (is_io(e)) {
        label(io_rows.size, 8, "Memory Size");
        // Tested before form_begin, so that no form is started when there is no field to put in
        // it. The caller must not run a form after a false result.
        if (!core::form_has_field(e.entry, Row::io_size)) {
            kit::print_at(io_rows.size, field_column, unchangeable_colour, "64 bytes (Unchangable)");
            return false;
        }
    }
    kit::form_begin(idle_field_colour, current_field_colour);
    if (is_io(e)) {
        add_size_field(e);
        add_width_field(e);
    } else {
        build_memory_form(e);
    }
    kit::form_key_handler(form_key_routine(e.armed), &e.end_key);
    return true;
}

void open_editor_window(int n) {
    open_framed_window(7, 7, 21, 73, "[ Edit Base Address ]");
    kit::print_centred(1, colour_window, "Base Address " + std::to_string(n));
}

}  // namespace

void show_base_address_summary() {
    for (int i = 0; i < core::base_address_count; ++i) {
        const int r = summary_row(i);
        // The image's word is decoded with its index, since base address 0 follows other rules
        // than the rest; stored_base_address does the opposite when an edit is accepted.
        const std::uint32_t v = core::read_base_address(i, state.ConfigImage.base_address[static_cast<std::size_t>(i)]);
        kit::move_cursor_in_window(r, summary_column);
        // A new row can be shorter than the old one, as when a memory entry becomes "Disabled".
        // Clearing starts at the summary column, so the menu item to its left survives.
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
        // Base address 0 has no pass-through width, so that column stays blank for it.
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

// Repeats type menu, form and question until the user accepts or leaves with Esc at the type menu
// or in the form. All changes stay in the local editor state until then, so leaving early keeps
// the image as it was.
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
        const bool has_fields = build_form(e);
        if (has_fields) {
            const int result = kit::form_run();
            if (result == -1) error_exit(exit_code::kit_failure);
            if (result != 0) break;
        }
        // Encoded even when there was no form to run, because a disabled base address, or base
        // address 0 as I/O, still needs its value for the chosen type.
        e.value = core::base_address_value(e.entry);
        // F10 accepts without the question. With no form there is no ending key to look at, so the
        // question is put.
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
    // The summary draws into the active window, so it waits until the editor's window is closed
    // and the menu's is showing again.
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
    // Each action copies n, because it runs from the menu after the loop has ended. The
    // quick-select key is the digit itself, which works only while the numbers have one digit.
    for (int n = 0; n < core::base_address_count; ++n) {
        kit::menu_item(
            summary_row(n), 3, "Base Address " + std::to_string(n), static_cast<char>('0' + n), n, 0,
            [n] { edit_base_address(n); }, 0, help::base_address_item);
    }
    kit::menu_item(summary_row(core::base_address_count), 3, "Exit Menu", 'x', exit_item, 0, {}, 0, help::exit_menu);
    show_base_address_summary();
    kit::menu_end(0, kit::menu_column, 0, 0, colour_frame, colour_hot, colour_off, colour_bar);
    // The editors run inside this call. Esc leaves the menu normally, and only a higher error code
    // ends the program.
    if (kit::menu_run() == -1 && kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
    kit::close_window();
    state.base_address_menu_window = 0;
    kit::unhide_window(state.edit_menu_window);
}

}  // namespace builder
