#pragma once
// Bar menus, defined anew each time they are shown: menu_begin (or
// menu_begin_in_window), its items, menu_end, then menu_run. A select
// routine runs while its menu stays up; an item without one ends the menu
// and gives its tag. Menus may be defined and run inside a select routine.
#include <cstdint>
#include <functional>
#include <string_view>

namespace kit {

using MenuRoutine = std::function<void()>;

// Kinds of menu_end: which arrow keys move the bar.
inline constexpr int menu_row = 1;        // Left and Right
inline constexpr int menu_column = 2;     // Up and Down
inline constexpr int menu_any_arrow = 3;  // all four, to the nearest item that way
// Added to a kind: a quick-select character only moves the bar to its item.
inline constexpr int menu_quick_select_moves_only = 0x10;
// Added to a kind: every item's whole text is marked for the display, not
// only its quick-select character, for items that stand in running text
// (the help's cross-references), where only the item tells them apart.
inline constexpr int menu_marked_items = 0x20;

// Flags of menu_item.
inline constexpr int item_disabled = 0x01;
// After its select routine the menu ends and gives the item's tag.
inline constexpr int item_ends_menu = 0x02;

// A menu in its own window; the open routine runs once that window is open.
// The attribute pair has the border attribute in its low half.
int menu_begin(int top, int left, int bottom, int right, int box_type, std::uint32_t attributes,
               MenuRoutine open_routine = {});
// A menu inside the window active when it runs.
int menu_begin_in_window();
// Row and column inside the menu's window; the quick-select character is
// shown in the hot attribute where it occurs in the text (0: none).
int menu_item(int row, int column, std::string_view text, char quick_select, int tag, int flags = 0,
              MenuRoutine select_routine = {}, std::uint16_t hot_key = 0, int help_category = 0);
// Shown in the unavailable attribute and passed over by the bar.
int menu_disable_item(int tag);
// Bar width 0: as wide as each item's text. The text starts text_offset
// columns into the bar.
int menu_end(int initial_tag, int kind, int bar_width, int text_offset, std::uint8_t item_attr,
             std::uint8_t quick_select_attr, std::uint8_t unavailable_attr, std::uint8_t bar_attr);
// The chosen item's tag, or -1: kit_error 1 after Esc, another code when the
// menu could not run.
int menu_run();

}  // namespace kit
