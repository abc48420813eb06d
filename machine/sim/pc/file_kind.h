#pragma once
// What a file that should be a regular one is instead; worded once, in
// posix, for every reader that refuses what is not a regular file.
#include "posix/file_descriptor.h"

namespace machine::sim {

using posix::file_kind;

}  // namespace machine::sim
