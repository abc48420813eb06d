#pragma once
// The start-up listing of PCI devices, found through the class-code search.
namespace diag {

// Lists the first device of each class code with programming interface
// 00h, sub-classes counted up from 00h until one has no device. Ends the
// program when there is no device at all. Leaves TargetChip's bus and devfn
// on the last device listed.
void list_pci_devices();

}  // namespace diag
