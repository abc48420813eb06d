#pragma once
// The built-in default machine: a host bridge, an ISA bridge, a VGA card
// and one T720x board with a blank 24C02 that maps its add-on side at 300h;
// mechanism 1, interface level 2.10, last bus 0.
#include <filesystem>

#include "machine/sim/description.h"
#include "posix/result.h"

namespace machine::sim {

MachineDescription default_description();

class MachineLock;

// Writes `description` to the file `path` (replacing it in one step, through
// a symbolic link to where it leads) after creating each board's nvRAM file
// blank where it is missing. The caller holds the machine's lock, taken on
// the same path. Nothing, or a message naming the file that failed.
posix::Result<> write_machine(const std::filesystem::path& path, const MachineDescription& description,
                              const MachineLock& held);

}  // namespace machine::sim
