#include "builder/editors/other_registers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builder/colours.h"
#include "builder/core/checks/edited_values.h"
#include "builder/core/checks/field_checks.h"
#include "builder/core/image/value_tables.h"
#include "builder/editors/form_conventions.h"
#include "builder/help_categories.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/form.h"
#include "kit/help.h"
#include "kit/video.h"
#include "kit/window.h"

namespace builder {

namespace {

constexpr std::uint8_t idle_field_colour = 0x78;
constexpr std::uint8_t current_field_colour = 0x3F;

// Where the descriptions beside the fields start.
constexpr int class_name_row = 5, class_name_column = 28;
constexpr int subclass_name_row = 7, subclass_name_column = 28;
constexpr int pin_name_row = 13, pin_name_column = 56;
constexpr int rom_name_row = 17, rom_name_column = 34;

struct FieldLayout {
    const char* label;
    int label_row, label_column;
    int row, column;
    const char* mask;
    char type;
    std::string core::OtherRegisterEntry::*text;
    int help;
};

// In form order: Tab and Enter go down this list.
constexpr FieldLayout layout[] = {
    {"Vendor ID (Hex)", 1, 9, 1, 25, "HHHH", kit::field_upper, &core::OtherRegisterEntry::vendor_id, help::vendor_id},
    {"Device ID (Hex)", 1, 38, 1, 54, "HHHH", kit::field_upper, &core::OtherRegisterEntry::device_id, help::device_id},
    {"Revision ID (Hex)", 3, 7, 3, 25, "HH", kit::field_upper, &core::OtherRegisterEntry::revision_id,
     help::revision_id},
    {"Class Code", 5, 14, 5, 25, "HH", kit::field_plain, &core::OtherRegisterEntry::class_code, help::class_code},
    {"Sub-Class Code", 7, 10, 7, 25, "HH", kit::field_plain, &core::OtherRegisterEntry::subclass_code,
     help::sub_class_code},
    {"Programming I/F (Hex)", 9, 3, 9, 25, "HH", kit::field_upper, &core::OtherRegisterEntry::prog_if,
     help::programming_interface},
    {"Latency Timer (Hex)", 9, 34, 9, 54, "HH", kit::field_upper, &core::OtherRegisterEntry::latency_timer,
     help::latency_timer},
    {"Multi-function?", 11, 9, 11, 25, "Y", kit::field_upper, &core::OtherRegisterEntry::multi_function,
     help::multi_function},
    {"BIST Capable?", 11, 40, 11, 54, "Y", kit::field_upper, &core::OtherRegisterEntry::bist_capable,
     help::bist_capable},
    {"Interrupt Line (Hex)", 13, 4, 13, 25, "HH", kit::field_upper, &core::OtherRegisterEntry::interrupt_line,
     help::interrupt_line},
    {"Interrupt Pin", 13, 40, 13, 54, "9", kit::field_upper, &core::OtherRegisterEntry::interrupt_pin,
     help::interrupt_pin},
    {"Minimum Grant (Hex)", 15, 5, 15, 25, "HH", kit::field_upper, &core::OtherRegisterEntry::min_grant,
     help::minimum_grant},
    {"Maximum Latency (Hex)", 15, 32, 15, 54, "HH", kit::field_upper, &core::OtherRegisterEntry::max_latency,
     help::maximum_latency},
    {"Expansion ROM Size", 17, 6, 17, 25, "HHHHHHHH", kit::field_plain, &core::OtherRegisterEntry::expansion_rom,
     help::expansion_rom_size},
};
// Places of the fields in the form; the class check replaces the sub-class
// field's text by its place.
enum Field {
    vendor_field,
    device_field,
    revision_field,
    class_field,
    subclass_field,
    prog_if_field,
    latency_field,
    multi_function_field,
    bist_field,
    line_field,
    pin_field,
    grant_field,
    max_latency_field,
    rom_field,
    field_count,
};
static_assert(std::size(layout) == field_count);

// The form's working state, for as long as it is open.
struct OtherRegistersForm {
    core::OtherRegisterEntry entry;
    ArmedList armed;
    std::uint16_t end_key = 0;

    std::uint8_t class_code() const { return core::class_codes[static_cast<std::size_t>(entry.class_index)]; }
    std::uint8_t subclass_code() const {
        return core::subclass_codes[static_cast<std::size_t>(entry.class_index)]
                                   [static_cast<std::size_t>(entry.subclass_index)];
    }
    const char* subclass_name() const {
        return core::subclass_names[static_cast<std::size_t>(entry.class_index)]
                                   [static_cast<std::size_t>(entry.subclass_index)];
    }
    const char* pin_name() const {
        return entry.pin_value >= 0 && entry.pin_value < core::int_pin_count
                   ? core::int_pin_names[static_cast<std::size_t>(entry.pin_value)]
                   : "";
    }
};

void draw_class_name(const OtherRegistersForm& f) {
    redraw_description(class_name_row, class_name_column,
                       core::class_names[static_cast<std::size_t>(f.entry.class_index)]);
}
void draw_subclass_name(const OtherRegistersForm& f) {
    redraw_description(subclass_name_row, subclass_name_column, f.subclass_name());
}
void draw_pin_name(const OtherRegistersForm& f) { redraw_description(pin_name_row, pin_name_column, f.pin_name()); }
void draw_rom_name(const OtherRegistersForm& f) {
    redraw_description(rom_name_row, rom_name_column,
                       core::rom_size_names[static_cast<std::size_t>(f.entry.rom_index)]);
}

// Another class empties the sub-class choice: its codes are the new
// class's.
int class_check(OtherRegistersForm& f, const std::string& text) {
    return refuse_or_accept(core::choose_class(text, f.entry.class_index), [&f](int index) {
        if (index == f.entry.class_index) return;
        f.entry.class_index = index;
        draw_class_name(f);
        f.entry.subclass_index = 0;
        f.entry.subclass_code = "00";
        kit::form_set_field_text(subclass_field, "00");
        draw_subclass_name(f);
    });
}

int subclass_check(OtherRegistersForm& f, const std::string& text) {
    return refuse_or_accept(core::choose_subclass(text, f.entry.class_index, f.entry.subclass_index), [&f](int index) {
        f.entry.subclass_index = index;
        draw_subclass_name(f);
    });
}

// A refused value never becomes the pin being edited (the old builder
// scanned the typed digit into it first and refused it after): the pin
// list then opens on the pin last accepted, Esc there puts that one back,
// and the name beside the field keeps naming it. A pin of 5 to 9 would
// have opened the list on no entry and left a blank field behind.
int pin_check(OtherRegistersForm& f, const std::string& text) {
    return refuse_or_accept(core::choose_int_pin(text, f.entry.pin_value), [&f](int pin) {
        f.entry.pin_value = pin;
        draw_pin_name(f);
    });
}

int rom_check(OtherRegistersForm& f, const std::string& text) {
    return refuse_or_accept(core::choose_rom_size(text, f.entry.rom_index), [&f](int index) {
        f.entry.rom_index = index;
        draw_rom_name(f);
    });
}

kit::FieldCheck check_for(OtherRegistersForm& f, int field) {
    switch (field) {
        case vendor_field:
            return [](const std::string& text) { return refuse_or_accept(core::check_vendor_id(text)); };
        case class_field:
            return [&f](const std::string& text) { return class_check(f, text); };
        case subclass_field:
            return [&f](const std::string& text) { return subclass_check(f, text); };
        case latency_field:
            return [](const std::string& text) { return refuse_or_accept(core::check_latency(text)); };
        case multi_function_field:
        case bist_field:
            return [](const std::string& text) { return refuse_or_accept(core::check_yes_no(text)); };
        case pin_field:
            return [&f](const std::string& text) { return pin_check(f, text); };
        case rom_field:
            return [&f](const std::string& text) { return rom_check(f, text); };
        default:
            return {};
    }
}

// The lists F5 opens. Each types its choice into the field, or on Esc the
// value that was current, so the field's check then runs as for a value
// typed by hand.

void class_list(OtherRegistersForm& f) {
    f.armed.blank_hint();
    // Item i is chosen by the character of code i: Ctrl-A to Ctrl-G for
    // items 1 to 7; no letter chooses one.
    std::vector<ListMenuItem> items;
    for (int i = 0; i < core::class_count; ++i) {
        items.push_back({core::class_names[static_cast<std::size_t>(i)], static_cast<char>(i)});
    }
    const int chosen = run_list_menu({8, 32, 17, 76}, "[ Choose Class Code ]", items, 1);
    type_into_field(
        core::two_hex_digits(chosen >= 0 ? core::class_codes[static_cast<std::size_t>(chosen)] : f.class_code()));
}

void subclass_list(OtherRegistersForm& f) {
    f.armed.blank_hint();
    const auto& names = core::subclass_names[static_cast<std::size_t>(f.entry.class_index)];
    const int count = core::subclass_count(f.entry.class_index);
    std::vector<ListMenuItem> items;
    int longest = 0;
    for (int i = 0; i < count; ++i) {
        const char* name = names[static_cast<std::size_t>(i)];
        items.push_back({name, name[0]});
        longest = std::max(longest, static_cast<int>(std::strlen(name)));
    }
    const int chosen = run_list_menu({10, 32, count + 11, longest + 33}, "[ Choose Sub-Class Code ]", items, 0);
    const auto& codes = core::subclass_codes[static_cast<std::size_t>(f.entry.class_index)];
    type_into_field(core::two_hex_digits(chosen >= 0 ? codes[static_cast<std::size_t>(chosen)] : f.subclass_code()));
}

void pin_list(OtherRegistersForm& f) {
    f.armed.blank_hint();
    const FieldLayout& at = layout[pin_field];
    const int chosen = run_list(list_beside_field(at.row, at.column, {2, 1, 5, 26}), "[ Choose Interrupt Pin ]",
                                core::int_pin_names.data(), f.entry.pin_value);
    type_into_field(core::int_pin_text(chosen >= 0 ? chosen : f.entry.pin_value));
}

// The ROM field is the form's last: the Enter typed after the choice ends
// the form.
void rom_list(OtherRegistersForm& f) {
    f.armed.blank_hint();
    const FieldLayout& at = layout[rom_field];
    const int chosen = run_list(list_beside_field(at.row, at.column, {-8, 2, 0, 32}), "[ Choose Expansion ROM Size ]",
                                core::rom_size_names.data(), f.entry.rom_index);
    if (chosen >= 0) {
        type_into_field(core::eight_hex_digits(core::rom_sizes[static_cast<std::size_t>(chosen)]), true);
    } else {
        type_into_field(core::eight_hex_digits(core::rom_sizes[static_cast<std::size_t>(f.entry.rom_index)]));
    }
}

void attach_list(OtherRegistersForm& f, int field) {
    const FieldLayout& at = layout[field];
    switch (field) {
        case class_field:
            f.armed.attach(at.row, at.column, [&f] { class_list(f); });
            break;
        case subclass_field:
            f.armed.attach(at.row, at.column, [&f] { subclass_list(f); });
            break;
        case pin_field:
            f.armed.attach(at.row, at.column, [&f] { pin_list(f); });
            break;
        case rom_field:
            f.armed.attach(at.row, at.column, [&f] { rom_list(f); });
            break;
        default:
            break;
    }
}

void build_form(OtherRegistersForm& f) {
    kit::form_begin(idle_field_colour, current_field_colour);
    for (const FieldLayout& at : layout) kit::print_at(at.label_row, at.label_column, colour_window, at.label);
    draw_class_name(f);
    draw_subclass_name(f);
    draw_pin_name(f);
    draw_rom_name(f);
    for (int i = 0; i < field_count; ++i) {
        const FieldLayout& at = layout[i];
        kit::form_field(at.row, at.column, f.entry.*at.text, at.mask, at.type, kit::start_after_text, check_for(f, i),
                        at.help);
        attach_list(f, i);
    }
    kit::form_key_handler(form_key_routine(f.armed), &f.end_key);
}

void open_form_window() {
    open_framed_window(1, 5, 21, 75, "[ Edit Other Configuration Registers ]");
    kit::print_on_border(" [F10]=Finished ", kit::border_bottom, 5, colour_frame);
    kit::print_on_border(" [Esc]=Abort ", kit::border_bottom, 45, colour_frame);
}

}  // namespace

void edit_other_registers() {
    hide_window_of(state.welcome_window);
    hide_window_of(state.edit_menu_window);
    OtherRegistersForm form;
    form.entry = core::other_register_entry(state.ConfigImage);
    open_form_window();
    kit::help_push(help::other_config_form);
    if (run_until_accepted([&form] { build_form(form); }, form.end_key)) {
        state.ConfigImage = core::store_other_registers(state.ConfigImage, form.entry);
    }
    kit::help_drop();
    kit::close_window();
    kit::hide_cursor();
    kit::unhide_window(state.welcome_window);
    kit::unhide_window(state.edit_menu_window);
}

}  // namespace builder
