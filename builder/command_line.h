#pragma once
// promkit's command line: arguments of "-" or "/" followed by switch letters
// b (BIOS screen writing), c (CGA snow elimination) and m (monochrome
// attributes), in either case, several to an argument.
#include <optional>
#include <vector>

namespace builder {

// The kit's video options the switches ask for, in the order given; none
// when an argument lacks its prefix or carries another letter.
std::optional<std::vector<int>> read_switches(int argc, const char* const* argv);

// Whether the one argument is --version: the program then prints its
// version and ends before it takes the terminal, as other tools do.
bool asks_for_version(int argc, const char* const* argv);

// Reads the command line and sets the video options it asks for; options
// the kit refuses are ignored. A wrong argument ends the program with
// error_exit code 2.
void read_command_line(int argc, const char* const* argv);

}  // namespace builder
