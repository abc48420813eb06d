#pragma once
// The help window: what the help key's handler shows. Internal to the kit.

namespace kit {

// Opens the help window over the screen, shows the category in force and
// lets the user page and follow cross-references until Esc; then everything
// is as it was, the current category and the hot keys included.
void show_help();

}  // namespace kit
