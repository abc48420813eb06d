/*
 * Shows the configuration image as text lines in a framed window and waits for a key. The main
 * menu and welcome windows are hidden for that time and shown again afterwards.
 */
#include "builder/display_image_command.h"

#include "builder/colours.h"
#include "builder/core/image/image_dump_format.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/window.h"

namespace builder {

namespace {

constexpr int first_line_row = 1;
constexpr int line_column = 5;
constexpr int prompt_row = 18;

}  // namespace

void display_image() {
    hide_window_of(state.main_menu_window);
    hide_window_of(state.welcome_window);
    open_framed_window(1, 25, 21, 55, "[ Display Memory Image ]");
    const auto lines = core::image_dump_lines(state.ConfigImage);
    for (int k = 0; k < core::image_dump_line_count; ++k) {
        kit::move_cursor_in_window(first_line_row + k, line_column);
        kit::write_text(lines[static_cast<std::size_t>(k)]);
    }
    // The window stays up only as long as this wait, so it has to come before the close.
    press_a_key(prompt_row);
    kit::close_window();
    kit::unhide_window(state.welcome_window);
    kit::unhide_window(state.main_menu_window);
}

}  // namespace builder
