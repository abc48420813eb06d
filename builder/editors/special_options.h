#pragma once
// The form "[ Edit Special Options ]": three yes/no questions whose answers
// are the chip's option bits, a set bit answering "N".
namespace builder {

// The Edit Menu action.
void edit_special_options();

}  // namespace builder
