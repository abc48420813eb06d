#pragma once
// Where the running program lives, so that it can find the files installed
// or unpacked beside it wherever that tree was put.
#include <string>

namespace posix {

// The folder of the running program, without a trailing slash ("/" for a
// program in the root); empty when it cannot be told.
std::string running_program_folder();

}  // namespace posix
