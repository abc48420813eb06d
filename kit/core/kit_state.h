#pragma once
// The kit's state: one struct, one global instance, as plain data. Internal
// to the kit; each part of the kit keeps its share in a member here.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kit/help/help_category.h"
#include "kit/help/help_engine.h"
#include "kit/hot_keys.h"
#include "kit/menus/menu_record.h"
#include "kit/video.h"
#include "kit/windows/window_record.h"
#include "screen/display.h"
#include "screen/text_screen.h"

namespace kit {

struct State {
    screen::Display* display = nullptr;
    screen::TextScreen screen;
    VideoInfo video;
    int error = 0;

    // Shown windows, bottom to top; the last one is the active window.
    std::vector<Window> windows;
    std::vector<Window> hidden;
    int last_handle = 0;
    std::uint8_t fill_character = ' ';

    std::deque<std::uint16_t> key_queue;
    HotKeyList hot_keys;

    HelpCategories help;
    HelpSettings help_settings;
    // Where a bare help file name is looked for after the current
    // directory; none given: beside the running program.
    std::optional<std::vector<std::string>> help_folders;

    // The menu being defined, or defined and waiting for menu_run.
    std::optional<Menu> menu;

    std::size_t memory_limit = 0;
    std::size_t screen_copies = 0;
    // Tells screen copies made before a reset from those made after it.
    unsigned generation = 0;
};

extern State state;

// Sets kit_error and gives the code back, so that `return set_error(...)`
// reads as what it does.
int set_error(int code);

// The active window, or null.
Window* active_window();

// Whether the kit may take this many more bytes under its memory limit.
bool memory_available(std::size_t bytes);

// An attribute as it is written: through the monochrome mapping when on.
inline std::uint8_t shown_attribute(std::uint8_t attr) {
    if (!state.video.monochrome) return attr;
    return monochrome_attribute(attr);
}

}  // namespace kit
