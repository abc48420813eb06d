#pragma once
// The Edit Menu of "Edit Memory Image": the way to the three editors of the
// image. It runs until "Exit Menu" or Esc, each editor coming back to it
// with the bar where it was; a menu that fails otherwise ends the program
// (code 1).
namespace builder {

// Tags of the Edit Menu's items.
namespace edit_menu_item {
inline constexpr int base_addresses = 1;
inline constexpr int other_registers = 2;
inline constexpr int special_options = 3;
inline constexpr int exit = 4;
}  // namespace edit_menu_item

void edit_menu();

}  // namespace builder
