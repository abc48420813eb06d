#pragma once
// The main menu, from which every command is reached. It runs until Exit or
// Esc; a menu that fails for another reason ends the program (code 1).
namespace builder {

// Tags of the main menu's items.
namespace main_menu_item {
inline constexpr int load = 1;
inline constexpr int save = 2;
inline constexpr int edit = 3;
inline constexpr int write = 4;
inline constexpr int display = 5;
inline constexpr int exit = 6;
}  // namespace main_menu_item

void main_menu();

}  // namespace builder
