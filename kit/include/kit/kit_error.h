#pragma once
// The kit's last error code and its texts. Every kit operation sets the code:
// 0 when it succeeded, one of the codes below when it did not.
#include <string_view>

namespace kit {

namespace err {
inline constexpr int none = 0;
inline constexpr int escape = 1;
inline constexpr int no_memory = 2;
inline constexpr int not_found = 3;
inline constexpr int no_active_window = 4;
inline constexpr int invalid_coordinates = 5;
inline constexpr int invalid_format = 6;
inline constexpr int no_input_fields = 7;
inline constexpr int string_too_long = 8;
inline constexpr int invalid_box_type = 9;
inline constexpr int no_border = 10;
inline constexpr int no_hidden_windows = 11;
inline constexpr int window_not_hidden = 12;
inline constexpr int no_selectable_items = 13;
inline constexpr int no_menu_items = 14;
inline constexpr int no_menu_end = 15;
inline constexpr int no_menu = 16;
inline constexpr int no_menu_begin = 17;
inline constexpr int no_form = 18;
inline constexpr int no_form_begin = 19;
inline constexpr int no_help = 20;
inline constexpr int help_stack_overflow = 21;
inline constexpr int help_stack_underflow = 22;
inline constexpr int dos_error = 23;
inline constexpr int no_files_matched = 24;
inline constexpr int invalid_tag = 25;
inline constexpr int path_invalid = 26;
inline constexpr int count = 27;
}  // namespace err

// The code the most recent kit operation left.
int kit_error();

// The text for a code; codes outside 0 to 26 give "Unknown error".
std::string_view kit_error_text(int code);
// The text for the most recent code.
std::string_view kit_error_text();

}  // namespace kit
