#pragma once
// What a file that should be a regular one is instead, for messages that
// say "PATH: is a FIFO, not an nvRAM file" rather than a wrong size.
#include <sys/types.h>

#include <string>

namespace machine::sim {

// "a directory", "a FIFO", "a character device", "a block device",
// "a socket", "a symbolic link", or "something other than a regular file".
std::string file_kind(mode_t mode);

}  // namespace machine::sim
