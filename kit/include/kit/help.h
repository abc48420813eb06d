#pragma once
// Context help: a help key bound as a hot key that opens a help window over
// whatever is shown and pages through the text of the help category in
// force, read from the program's help file. Every operation sets kit_error;
// all of them give 20 ("No help record defined") while no help is set up.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// Run right after the help window has opened, with it the active window and
// an empty hot-key list in force (a key bound here works inside the help
// window only).
using HelpOpenRoutine = std::function<void()>;

// Defines help and binds the help key; the key is swallowed once the help
// window closes. The file name is kept as given: a name without a directory
// is looked for in the current directory each time the key is pressed, then
// in the folders help_set_folders gave (by default the folder of the
// running program); the message of a file found nowhere lists the places.
// A null file name removes help: the key is unbound, the current category
// becomes 0 and the stack is emptied. 0, or kit_error 20 (removing help
// never set up) or 2 (the key could not be bound).
int help_setup(const char* file_name, std::uint16_t help_key, std::uint8_t window_attr,
               std::uint8_t text_attr, std::uint8_t reference_attr, std::uint8_t reference_bar_attr,
               HelpOpenRoutine open_routine = {});

// The folders a help file name without a directory is looked for in after
// the current directory, in this order. They stay when help is set up again
// or removed. 0.
int help_set_folders(std::vector<std::string> folders);

// The help stack of 20 categories: 21 when it is full, nothing changed.
int help_push(int category);
int help_push_current();
// The top entry becomes the current category and leaves the stack; 22 on an
// empty stack.
int help_pop();
// The top entry leaves the stack, the current category stays; 22 when empty.
int help_drop();
// Makes a category current and records it in the active window, so that it
// is current again whenever that window becomes the active one.
int help_set_category(int category);

}  // namespace kit
