#include "builder/editors/special_options.h"

#include <array>
#include <cstdint>

#include "builder/colours.h"
#include "builder/core/checks/edited_values.h"
#include "builder/core/checks/field_checks.h"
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

struct Question {
    int row;
    const char* label;
    int field_column;
    int help;
};

// In the order of special_option_bits: bits 7, 6 and 5.
constexpr std::array<Question, 3> questions = {{
    {1, "Bus Master Controlled by Add-on?", 36, help::bus_master_by_addon},
    {3, "RDFIFO pin as enable to BPCLK control?", 42, help::rdfifo_bpclk},
    {5, "WRFIFO pin as enable to BPCLK control?", 42, help::wrfifo_bpclk},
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
    core::SpecialOptionTexts texts = core::special_option_texts(state.ConfigImage.options);
    ArmedList no_lists;
    std::uint16_t end_key = 0;
    const auto build = [&] {
        kit::form_begin(idle_field_colour, current_field_colour);
        for (std::size_t i = 0; i < questions.size(); ++i) {
            const Question& q = questions[i];
            kit::print_at(q.row, label_column, colour_window, q.label);
            kit::form_field(
                q.row, q.field_column, texts[i], "Y", kit::field_upper, kit::start_after_text,
                [](const std::string& text) { return refuse_or_accept(core::check_yes_no(text)); }, q.help);
        }
        kit::form_key_handler(form_key_routine(no_lists), &end_key);
    };
    if (run_until_accepted(build, end_key)) {
        state.ConfigImage.options = core::store_special_options(state.ConfigImage.options, texts);
    }
    kit::close_window();
    kit::hide_cursor();
    kit::unhide_window(state.edit_menu_window);
}

}  // namespace builder
