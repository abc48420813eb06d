#pragma once
// The built-in default machine: a host bridge, an ISA bridge, a VGA card
// and one T720x board with a blank 24C02 that maps its add-on side at 300h;
// mechanism 1, interface level 2.10, last bus 0.
#include <filesystem>

#include "machine/sim/description.h"
#include "posix/result.h"

namespace machine::sim {

MachineDescription default_description();

// Writes `description` as machine.json into `folder` (replacing it in one
// step) and creates each board's nvRAM file blank where it is missing.
// The path of the description, or a message naming the file that failed.
posix::Result<std::filesystem::path> write_machine(const std::filesystem::path& folder,
                                                   const MachineDescription& description);

}  // namespace machine::sim
