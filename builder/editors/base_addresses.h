#pragma once
// The "[ Base Address Menu ]" with its summary of the five base addresses,
// and the "[ Edit Base Address ]" editor of one of them. A base address
// changes only when the user accepts its editor (F10, or Y to the
// question).
namespace builder {

// The Edit Menu action: the menu runs until "Exit Menu" or Esc.
void edit_base_addresses();
// The editor of base address n (0 to 4), from the Base Address Menu.
void edit_base_address(int n);
// The summary table, drawn into the active window (the Base Address Menu's).
void show_base_address_summary();

}  // namespace builder
