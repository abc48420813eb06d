#pragma once

namespace diag {

// Finds the PCI BIOS and reports its interface level, last bus and
// configuration mechanism. Without a PCI BIOS the program ends.
void probe_pci_bios();

// The configuration mechanism number the report shows for the mechanism
// bits of the installation check: 1, 2, or 0 for none.
int configuration_mechanism(unsigned mechanism_bits);

}  // namespace diag
