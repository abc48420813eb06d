#pragma once
#include <string_view>

namespace diag {

// The banner and the main menu, each one screen text: pieces placed by
// ESC[row;colH and joined by a NUL (one blank), ending in "$".
extern const std::string_view banner_text;
extern const std::string_view main_menu_text;

void show_banner();

// The main menu until the user quits with "q".
[[noreturn]] void run_main_menu();

}  // namespace diag
