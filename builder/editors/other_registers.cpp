#include "builder/editors/other_registers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "builder/colours.h"
#include "builder/core/fields/register_fields.h"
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

struct OtherRegistersForm;

// Where the form draws a field of core::register_fields, and the list F5
// opens in it; the mask, the check and what the field stores come from the
// field's row there.
struct FieldLayout {
    std::string_view name;  // the row's
    const char* label;
    int label_row, label_column;
    int row, column;
    int help;
    // Where the name of the field's choice is drawn; none for a row without
    // a value table.
    int description_row = -1, description_column = -1;
    void (*list)(OtherRegistersForm&) = nullptr;
};

void class_list(OtherRegistersForm& f);
void subclass_list(OtherRegistersForm& f);
void pin_list(OtherRegistersForm& f);
void rom_list(OtherRegistersForm& f);

constexpr FieldLayout layout[] = {
    {"vendor_id", "Vendor ID (Hex)", 1, 9, 1, 25, help::vendor_id},
    {"device_id", "Device ID (Hex)", 1, 38, 1, 54, help::device_id},
    {"revision_id", "Revision ID (Hex)", 3, 7, 3, 25, help::revision_id},
    {"base_class", "Class Code", 5, 14, 5, 25, help::class_code, 5, 28, class_list},
    {"subclass", "Sub-Class Code", 7, 10, 7, 25, help::sub_class_code, 7, 28, subclass_list},
    {"prog_if", "Programming I/F (Hex)", 9, 3, 9, 25, help::programming_interface},
    {"latency_timer", "Latency Timer (Hex)", 9, 34, 9, 54, help::latency_timer},
    {"multi_function", "Multi-function?", 11, 9, 11, 25, help::multi_function},
    {"bist_capable", "BIST Capable?", 11, 40, 11, 54, help::bist_capable},
    {"interrupt_line", "Interrupt Line (Hex)", 13, 4, 13, 25, help::interrupt_line},
    {"interrupt_pin", "Interrupt Pin", 13, 40, 13, 54, help::interrupt_pin, 13, 56, pin_list},
    {"min_grant", "Minimum Grant (Hex)", 15, 5, 15, 25, help::minimum_grant},
    {"max_latency", "Maximum Latency (Hex)", 15, 32, 15, 54, help::maximum_latency},
    {"expansion_rom", "Expansion ROM Size", 17, 6, 17, 25, help::expansion_rom_size, 17, 34, rom_list},
};
constexpr int field_count = static_cast<int>(std::size(layout));

// The layout follows the field table row for row.
constexpr bool layout_follows_the_table() {
    if (std::size(layout) != core::register_fields.size()) return false;
    for (std::size_t i = 0; i < std::size(layout); ++i) {
        if (layout[i].name != core::register_fields[i].name) return false;
    }
    return true;
}
static_assert(layout_follows_the_table());

const core::RegisterField& field_of(int i) { return core::register_fields[static_cast<std::size_t>(i)]; }

int place_of(std::string_view name) {
    for (int i = 0; i < field_count; ++i) {
        if (layout[i].name == name) return i;
    }
    return 0;
}

// The form's working state, for as long as it is open.
struct OtherRegistersForm {
    core::OtherRegisterEntry entry;
    ArmedList armed;
    std::uint16_t end_key = 0;
};

bool has_description(int i) { return layout[i].description_row >= 0 && field_of(i).choice_name; }

void draw_description(const OtherRegistersForm& f, int i) {
    const FieldLayout& at = layout[i];
    redraw_description(at.description_row, at.description_column, field_of(i).choice_name(f.entry));
}

// The field's check, after which the descriptions that changed are drawn
// again and a field whose text the check replaced (the sub-class, when
// another class is chosen) shows its new text.
int field_check(OtherRegistersForm& f, int i, const std::string& text) {
    const core::OtherRegisterEntry before = f.entry;
    if (const auto refused = field_of(i).check(f.entry, text)) return refuse_or_accept(refused);
    for (int j = 0; j < field_count; ++j) {
        const core::RegisterField& other = field_of(j);
        const bool changed = core::field_changed(other, before, f.entry);
        // The entry's texts are the form's only once it is accepted: a field
        // another check changed gets its text in the kit's field too.
        if (j != i && changed) kit::form_set_field_text(j, f.entry.*other.text);
        if (has_description(j) && (j == i || changed)) draw_description(f, j);
    }
    return 0;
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
    const int index = chosen >= 0 ? chosen : f.entry.class_index;
    type_into_field(core::two_hex_digits(core::class_codes[static_cast<std::size_t>(index)]));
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
    const int index = chosen >= 0 ? chosen : f.entry.subclass_index;
    type_into_field(core::two_hex_digits(codes[static_cast<std::size_t>(index)]));
}

void pin_list(OtherRegistersForm& f) {
    f.armed.blank_hint();
    const FieldLayout& at = layout[place_of("interrupt_pin")];
    const int chosen = run_list(list_beside_field(at.row, at.column, {2, 1, 5, 26}), "[ Choose Interrupt Pin ]",
                                core::int_pin_names.data(), f.entry.pin_value);
    type_into_field(core::int_pin_text(chosen >= 0 ? chosen : f.entry.pin_value));
}

// The ROM field is the form's last: the Enter typed after the choice ends
// the form.
void rom_list(OtherRegistersForm& f) {
    f.armed.blank_hint();
    const FieldLayout& at = layout[place_of("expansion_rom")];
    const int chosen = run_list(list_beside_field(at.row, at.column, {-8, 2, 0, 32}), "[ Choose Expansion ROM Size ]",
                                core::rom_size_names.data(), f.entry.rom_index);
    if (chosen >= 0) {
        type_into_field(core::eight_hex_digits(core::rom_sizes[static_cast<std::size_t>(chosen)]), true);
    } else {
        type_into_field(core::eight_hex_digits(core::rom_sizes[static_cast<std::size_t>(f.entry.rom_index)]));
    }
}

void build_form(OtherRegistersForm& f) {
    kit::form_begin(idle_field_colour, current_field_colour);
    for (const FieldLayout& at : layout) kit::print_at(at.label_row, at.label_column, colour_window, at.label);
    for (int i = 0; i < field_count; ++i) {
        if (has_description(i)) draw_description(f, i);
    }
    for (int i = 0; i < field_count; ++i) {
        const FieldLayout& at = layout[i];
        const core::RegisterField& field = field_of(i);
        kit::FieldCheck check;
        if (field.check) check = [&f, i](const std::string& text) { return field_check(f, i, text); };
        kit::form_field(at.row, at.column, f.entry.*field.text, field.mask,
                        field.upper ? kit::field_upper : kit::field_plain, kit::start_after_text, std::move(check),
                        at.help);
        if (at.list) f.armed.attach(at.row, at.column, [&f, list = at.list] { list(f); });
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
