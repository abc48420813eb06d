#pragma once

namespace diag {

// Finds the PCI BIOS and reports its interface level, last bus and
// configuration mechanism. Without a PCI BIOS the program ends.
void probe_pci_bios();

}  // namespace diag
