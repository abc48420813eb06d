#pragma once
// Stacked windows. A window is given by the screen coordinates of its outer
// corners, border included; positions inside it count from the interior's
// top left. Every window keeps what it covers, so closing or hiding it puts
// the screen beneath back exactly, shadow included. The active window is the
// top one of those shown; all output goes to it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

// Box types.
inline constexpr int box_single = 0;
inline constexpr int box_double = 1;
inline constexpr int box_single_horizontal_double_vertical = 2;
inline constexpr int box_double_horizontal_single_vertical = 3;
inline constexpr int box_half_blocks = 4;
inline constexpr int box_none = 5;

// Title positions; any other value is taken as left.
inline constexpr int title_left = 1;
inline constexpr int title_centred = 2;
inline constexpr int title_right = 3;

// Border positions of print_on_border.
inline constexpr int border_top = 0;
inline constexpr int border_bottom = 1;

struct BoxCharacters {
    std::uint8_t top_left, top, top_right, left, right, bottom_left, bottom, bottom_right;
};
// Null for a box type outside 0 to 4.
const BoxCharacters* box_characters(int box_type);

// An attribute pair: the border attribute in the low half, the window
// attribute in the high half.
constexpr std::uint32_t attribute_pair(std::uint8_t border, std::uint8_t window) {
    return std::uint32_t{border} | std::uint32_t{window} << 16;
}

struct WindowPosition {
    int top, left, bottom, right;
};

// The character later windows' interiors are filled with (normally a blank);
// gives the one it replaces.
std::uint8_t set_fill_character(std::uint8_t ch);

// The new window's handle (counted from 1), or 0 with kit_error set: 5 for
// corners off the screen or crossed, or a bordered window without interior
// room; 9 for a box type outside 0 to 5; 2 when there is no memory.
int open_window(int top, int left, int bottom, int right, int box_type, std::uint8_t border_attr,
                std::uint8_t window_attr);
// Closes the active window; the one below becomes active.
int close_window();
// Brings a shown window to the top and makes it active.
int activate_window(int handle);
// Takes the active window off the screen, keeping its contents.
int hide_window();
// Shows a hidden window again on top, with its title and shadow.
int unhide_window(int handle);
// 0 when no window is open.
int active_window_handle();
std::optional<WindowPosition> find_window(int handle);

// Gives the two columns right of the active window and the row below it this
// attribute; their characters stay.
int draw_window_shadow(std::uint8_t attr);
int set_window_title(std::string_view text, int position, std::uint8_t attr);
// Column counted from the window's left border.
int print_on_border(std::string_view text, int where, int column, std::uint8_t attr);

// The active window's writing colour.
int set_text_colour(std::uint8_t attr);
// The attribute the active window's interior was opened with; none without
// an active window.
std::optional<std::uint8_t> active_window_attribute();
int move_cursor_in_window(int row, int column);
// The active window's cursor, interior coordinates; false with no window.
bool read_cursor_in_window(int& row, int& column);
int clear_to_line_end();
int clear_to_window_end();
// Blanks the interior in the writing colour and homes the cursor.
int clear_window();

// Output that does not move the cursor. A text running past the interior's
// right edge is cut there and gives kit_error 8.
int print_at(int row, int column, std::uint8_t attr, std::string_view text);
int print_centred(int row, std::uint8_t attr, std::string_view text);
int print_right_aligned(int row, int end_column, std::uint8_t attr, std::string_view text);

// Output at the cursor in the writing colour: BEL beeps, backspace steps
// back, TAB goes to the next 8-column stop, LF starts the next line, CR goes
// to the line's start; text wraps at the right edge and the interior scrolls
// up at the bottom. ESC "A" and an attribute byte switch the writing colour.
int write_text(std::string_view text);
// printf-style; a result over 255 characters writes nothing and gives
// kit_error 8, a bad format 6.
int write_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kit
