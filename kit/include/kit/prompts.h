#pragma once
// Small dialogues of the kit: one-key answers and the error box.
#include <string_view>

namespace kit {

// Waits for one of the valid characters (compared in upper case) and echoes
// it at the cursor; Enter gives the default. Gives the character in upper
// case, or 0 after Esc (kit_error 1). Other keys are ignored.
char ask_char(std::string_view valid, char default_answer);

// A "[ Error ]" window with the message in the middle of the screen: it
// beeps, waits for a key (hot keys such as help still work) and closes.
int error_box(std::string_view message);

}  // namespace kit
