#pragma once
// A menu as defined, until it runs. Internal to the kit.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/menu.h"
#include "kit/windows/window_record.h"

namespace kit {

struct MenuItem {
    int row = 0;
    int column = 0;
    std::string text;
    char quick_select = 0;
    int quick_select_at = -1;  // where it shows in the text
    int tag = 0;
    int flags = 0;
    MenuRoutine select_routine;
    std::uint16_t hot_key = 0;
    int help_category = 0;
    bool selectable() const { return (flags & item_disabled) == 0; }
};

struct Menu {
    bool own_window = false;
    Window frame;  // the shape and colours of its own window
    MenuRoutine open_routine;
    std::vector<MenuItem> items;
    bool ended = false;
    int initial_tag = 0;
    int kind = menu_column;
    int bar_width = 0;
    int text_offset = 0;
    std::uint8_t item_attr = 0x07, quick_select_attr = 0x07, unavailable_attr = 0x07, bar_attr = 0x70;
};

}  // namespace kit
