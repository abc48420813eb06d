#pragma once
// Locating the chip under test by vendor and device ID, and the port table
// of its operation registers.
namespace diag {

// Sets TargetChip's IDs from the ID file. False when there is no such file
// (silently) or it cannot be read (with a message).
bool read_id_file();

// Searches for the chip, from the ID file or the default IDs, asking for
// other IDs while none is found. Fills bus, devfn, the IDs and io_base, or
// ends the program.
void find_target_chip();

// Reads BADR0 of the chip and gives each operation register its port.
void build_port_table();

}  // namespace diag
