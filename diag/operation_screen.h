#pragma once
// The operation register screen: the chip's PCI-side operation registers
// and, on a board that maps them, its add-on side registers (entered with
// F1).
namespace diag {

// Whether the board maps the chip's add-on side at port 300h: a value put
// into OMB1 is seen there as AIMB1.
bool detect_addon_side();

// Returns to the main menu on Esc in either section; "q" ends the program.
void operation_register_screen();

}  // namespace diag
