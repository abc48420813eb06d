/*
 * Paints the permanent frame from back to front: the background on rows 0 to 23, the status line
 * on row 24, then the welcome window over the background. Printing goes to the active window, so
 * the status texts are written before the welcome window opens.
 */
#include "builder/screen_frame.h"

#include <cstdint>

#include "builder/shell.h"
#include "builder/state.h"
#include "kit/window.h"

namespace builder {

namespace {

constexpr std::uint8_t shade_character = 0xB0;
constexpr std::uint8_t background_colour = 0x3C;
constexpr std::uint8_t status_colour = 0x47;
constexpr std::uint8_t welcome_colour = 0x5C;
constexpr std::uint8_t welcome_text_colour = 0x5F;
constexpr std::uint8_t notice_colour = 0x5B;

void open_background() {
    const std::uint8_t blank = kit::set_fill_character(shade_character);
    if (kit::open_window(0, 0, 23, 79, kit::box_none, background_colour, background_colour) == 0) {
        error_exit(exit_code::kit_failure);
    }
    const int status_line = kit::open_window(24, 0, 24, 79, kit::box_none, status_colour, status_colour);
    // Put back before the early return below, so that a missing status line does not leave the
    // shade in force for later windows.
    kit::set_fill_character(blank);
    // The status line is a nicety: without it the program still works, but
    // its texts must not land on the background.
    if (status_line == 0) return;
    kit::print_at(0, 1, status_colour, "[F1]=Help");
    kit::print_centred(0, status_colour, program_title);
    kit::print_right_aligned(0, 78, status_colour, "[Alt-X]=Quit");
}

void open_welcome() {
    state.welcome_window = kit::open_window(1, 12, 5, 67, kit::box_single, welcome_colour, welcome_colour);
    if (state.welcome_window == 0) error_exit(exit_code::kit_failure);
    add_shadow();
    kit::print_centred(0, welcome_text_colour, "Welcome to the Keldmont Corp's");
    kit::print_centred(1, welcome_text_colour, "T720x Non-Volatile Memory Builder!");
    kit::print_centred(2, notice_colour, maker_notice);
}

}  // namespace

void draw_screen_frame() {
    open_background();
    open_welcome();
}

}  // namespace builder
