#pragma once
// "Load Memory Image" and "Save Memory Image": the image in and out of the
// program, from and to files (and, for the load, a board's nvRAM).
#include <string>

namespace builder {

// Tags of the load-location menu; the choice is remembered between loads.
namespace load_location {
inline constexpr int exit_menu = 0;
inline constexpr int pci_device = 1;
inline constexpr int file = 2;
}  // namespace load_location

// Tags of the save-method menu.
namespace save_method {
inline constexpr int exit_menu = 0;
inline constexpr int save_to_file = 1;
inline constexpr int merge_with_file = 2;
}  // namespace save_method

void load_memory_image();
void save_memory_image();
void save_to_file();

// The file branch of the load: the picker, the reader and its messages.
void load_from_file();

// The picker shows a file when its extension is ".BIN" or ".HEX", in any
// case (1), and hides it otherwise (0).
int image_file_filter(const std::string& path);

// The save form's file type check: 0 for a text starting with B or H (in
// either case), else 1 after saying what the field takes.
int check_file_type(const std::string& text);

}  // namespace builder
