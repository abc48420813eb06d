#pragma once
// The services every builder command uses: the fatal stop, the one-line
// message window, the key prompt, window shadows, and the two ways out that
// the user chooses (the quit question and the plain end).
#include <string>
#include <string_view>

namespace builder {

// Codes of error_exit; each but `none` is also the program's exit status.
namespace exit_code {
inline constexpr int none = 0;
inline constexpr int kit_failure = 1;
inline constexpr int command_line = 2;
inline constexpr int no_memory = 3;
inline constexpr int too_many_devices = 4;
}  // namespace exit_code

inline constexpr std::string_view syntax_text =
    "Syntax:  PROMKIT -switches]\n\n"
    "\t -c = CGA snow elimination\n"
    "\t -b = BIOS screen writing\n"
    "\t -m = force monochrome text attributes";

// The message error_exit prints for a code: the kit's text of its latest
// error for code 1; empty for 0 and for codes it does not know.
std::string error_exit_message(int code);

// Code 0 returns at once. Any other code prints its message at the cursor,
// over whatever the screen shows, and ends the program with the code as its
// status, leaving the screen and its windows as they are.
void error_exit(int code);

// One line of text in a message window, with "Press a key"; returns once
// the user has pressed one and the window is closed. A text over 75
// characters ends the program with code 3.
void wdisp_message(std::string_view text);

// "Press a key" centred on an interior row of the active window, blinking
// yellow on the window's own background, until a key is pressed.
void press_a_key(int row);

// The builder's shadow on the active window.
void add_shadow();

// Opens a single-framed window in the builder's frame and window colours,
// with its shadow and `title` centred on the top border; it becomes the
// active window. A window the kit cannot open ends the program with code 1.
void open_framed_window(int top, int left, int bottom, int right, std::string_view title);

// Takes a shown window off the screen by its handle; a handle the kit does
// not know changes nothing.
void hide_window_of(int handle);

// The Alt-X handler: asks "Quit, are you sure?" and ends the program on Y
// (or Enter); N and Esc put everything back as it was.
void confirm_quit();

// Puts the screen and cursor back as they were at start and ends the
// program with status 0.
[[noreturn]] void quit_program();

}  // namespace builder
