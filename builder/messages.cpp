// The message window, the key prompt, the shadow that every builder window
// gets and the framed window most commands open.
#include <cstdint>
#include <string>

#include "builder/colours.h"
#include "builder/shell.h"
#include "kit/hot_keys.h"
#include "kit/prompts.h"
#include "kit/video.h"
#include "kit/window.h"

namespace builder {

namespace {

constexpr std::uint8_t message_colour = 0x5F;  // white on magenta
constexpr int message_top = 11;
constexpr int message_bottom = 17;
constexpr int message_text_row = 1;
constexpr int message_prompt_row = 3;
// The widest text whose window, a blank and the border each side, still
// fits the screen's 80 columns.
constexpr std::size_t message_widest = 75;

constexpr std::string_view prompt_text = "Press a key";
constexpr std::string_view prompt_blanks = "           ";
static_assert(prompt_text.size() == prompt_blanks.size());

}  // namespace

void add_shadow() { kit::draw_window_shadow(colour_shadow); }

void open_framed_window(int top, int left, int bottom, int right, std::string_view title) {
    if (kit::open_window(top, left, bottom, right, kit::box_single, colour_frame, colour_window) == 0) {
        error_exit(exit_code::kit_failure);
    }
    add_shadow();
    kit::set_window_title(title, kit::title_centred, colour_frame);
}

void hide_window_of(int handle) {
    if (kit::activate_window(handle) == 0) kit::hide_window();
}

void press_a_key(int row) {
    const std::uint8_t background = static_cast<std::uint8_t>(kit::active_window_attribute().value_or(0) & 0xF0);
    kit::print_centred(row, static_cast<std::uint8_t>(background | 0x8E), prompt_text);
    kit::hide_cursor();
    kit::wait_any_key();
    kit::print_centred(row, static_cast<std::uint8_t>(background | 0x8E), prompt_blanks);
}

void wdisp_message(std::string_view text) {
    if (text.size() > message_widest) {
        kit::error_box("wdisp_message length too long");
        error_exit(exit_code::no_memory);
    }
    const int length = static_cast<int>(text.size());
    const int left = 37 - length / 2;
    if (kit::open_window(message_top, left, message_bottom, left + length + 4, kit::box_single, message_colour,
                         message_colour) == 0) {
        error_exit(exit_code::kit_failure);
    }
    add_shadow();
    kit::print_centred(message_text_row, message_colour, text);
    press_a_key(message_prompt_row);
    kit::close_window();
}

}  // namespace builder
