#pragma once
// The files a simulated machine keeps beside its description: the
// description, its lock, one nvRAM file per board, and for a moment the
// temporary files they are written through.
#include <filesystem>

#include "machine/sim/description.h"
#include "posix/result.h"

namespace machine::sim {

// Refuses boards whose nvRAM file would be one of the machine's other files,
// by name, through a link or as a second name of the same file: the
// description, its lock, another board's nvRAM file, or a temporary name
// of any of them. Opening such a board would replace the description or
// the lock with nvRAM contents, or share one part between two boards.
// The message is one line.
posix::Result<> check_nvram_files(const MachineDescription& d, const std::filesystem::path& description);

// Removes what a program killed while writing the description or an
// nvRAM file left beside it: regular files under the temporary names of
// those files. Called with the machine's lock held, when nobody else can be
// writing them.
void remove_stale_temporaries(const MachineDescription& d, const std::filesystem::path& description);

}  // namespace machine::sim
