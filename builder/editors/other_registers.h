#pragma once
// The form "[ Edit Other Configuration Registers ]": every field of the
// image but the base addresses and the option bits. The image changes only
// when the user accepts the form (F10, or Y to the question); Esc leaves it
// as it was.
namespace builder {

// The Edit Menu action.
void edit_other_registers();

}  // namespace builder
