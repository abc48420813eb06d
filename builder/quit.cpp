// The two ways out the user chooses: the Alt-X question and the plain end.
#include <utility>

#include "builder/shell.h"
#include "builder/state.h"
#include "kit/hot_keys.h"
#include "kit/prompts.h"
#include "kit/video.h"
#include "kit/window.h"
#include "screen/program_exit.h"

namespace builder {

namespace {

constexpr std::uint8_t question_colour = 0x6F;  // white on brown
// The question, then the default answer in yellow on brown (the kit's ESC
// "A" colour switch, 6Eh being "n"), and a backspace that leaves the cursor
// on it.
constexpr std::string_view question_text = "\n    Quit, are you sure? \x1b" "A" "n" "Y\b";

}  // namespace

void confirm_quit() {
    // Neither help nor a second quit question while this one is open.
    kit::HotKeyList kept = kit::swap_hot_key_list();
    if (kit::open_window(9, 26, 13, 55, kit::box_single, question_colour, question_colour) == 0) {
        error_exit(exit_code::kit_failure);
    }
    add_shadow();
    kit::write_text(question_text);
    kit::flush_type_ahead();
    kit::show_cursor();
    if (kit::ask_char("YN", 'Y') == 'Y') quit_program();
    kit::close_window();
    kit::hide_cursor();
    kit::swap_hot_key_list(std::move(kept));
}

void quit_program() {
    kit::restore_screen(std::move(state.saved_screen));
    kit::set_cursor_position(state.saved_cursor_row, state.saved_cursor_column);
    kit::show_cursor();
    kit::refresh_screen();
    throw screen::ProgramExit{exit_code::none};
}

}  // namespace builder
