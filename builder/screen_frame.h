#pragma once
// The frame that stays on the screen for the whole run: the shaded
// background, the status line and the welcome window.
#include <string_view>

namespace builder {

inline constexpr std::string_view program_title = "KELD Non-Volatile Memory Builder Program  V0.5";
inline constexpr std::string_view maker_notice = "Copyright (C) Keldmont Corp.  All rights reserved.";

// Opens the three windows; the welcome window's handle goes into the state.
// A background or welcome window that cannot be opened ends the program
// with error_exit code 1.
void draw_screen_frame();

}  // namespace builder
