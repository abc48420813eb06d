/*
 * Runs the special options form over a working copy of the option bits. The bits of
 * state.ConfigImage are unpacked into the texts of an entry, the fields edit and check those
 * texts, and the entry is packed back only when the form is accepted. The wording, mask and check
 * of a question come from core::option_fields, while its place and help category come from the
 * table here. The Edit Menu's window is hidden meanwhile and shown again on either outcome.
 */
#include "builder/editors/special_options.h"

#include <array>
#include <cstdint>

#include "builder/colours.h"
#include "builder/core/fields/option_fields.h"
#include "builder/editors/form_conventions.h"
#include "builder/help_categories.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/form.h"
#include "kit/video.h"
#include "kit/window.h"

namespace builder {

namespace {

constexpr std::uint8_t idle_field_colour = 0x7A;
constexpr std::uint8_t current_field_colour = 0x3F;

// Where the form asks each question of core::option_fields, in its order.
struct Question {
    int row;
    int field_column;
    int help;
};
// Paired by index with core::option_fields, so the two orders must agree. A field added there
// without a row here still compiles: its row is zero-filled, putting the question at row 0 with
// help category 0.
constexpr std::array<Question, core::option_fields.size()> questions = {{
    {1, 36, help::bus_master_by_addon},
    {3, 42, help::rdfifo_bpclk},
    {5, 42, help::wrfifo_bpclk},
}};
constexpr int label_column = 3;

void open_form_window() {
    open_framed_window(10, 16, 18, 64, "[ Edit Special Options ]");
    kit::print_on_border(" [F10]=Finished ", kit::border_bottom, 5, colour_frame);
    kit::print_on_border(" [Esc]=Abort ", kit::border_bottom, 30, colour_frame);
}

}  // namespace

void edit_special_options() {
    hide_window_of(state.edit_menu_window);
    open_form_window();
    core::SpecialOptionEntry entry = core::special_option_entry(state.ConfigImage.options);
    ArmedList no_lists;
    std::uint16_t end_key = 0;
    const auto build = [&] {
        kit::form_begin(idle_field_colour, current_field_colour);
        for (std::size_t i = 0; i < questions.size(); ++i) {
            const Question& q = questions[i];
            const core::OptionField& field = core::option_fields[i];
            kit::print_at(q.row, label_column, colour_window, field.question);
            // The check may run after this loop has ended, so what it captures by reference must
            // outlive the loop: entry belongs to the whole function, and field names an element of
            // core::option_fields.
            kit::form_field(
                q.row, q.field_column, entry.*field.text, field.mask, field.upper ? kit::field_upper : kit::field_plain,
                kit::start_after_text,
                [&entry, &field](const std::string& text) { return refuse_or_accept(field.check(entry, text)); },
                q.help);
        }
        kit::form_key_handler(form_key_routine(no_lists), &end_key);
    };
    // A false result skips the store, and the edited entry is simply dropped.
    if (run_until_accepted(build, end_key)) {
        state.ConfigImage.options = core::store_special_options(state.ConfigImage.options, entry);
    }
    kit::close_window();
    kit::hide_cursor();
    kit::unhide_window(state.edit_menu_window);
}

}  // namespace builder
