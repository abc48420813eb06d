#pragma once
// The PCI devices promkit can load an image from or write one to: found
// once at start-up, offered as a list whenever a command needs a device.
namespace builder {

// Fills PciDeviceTable and PciDeviceCount. No PCI BIOS leaves the table
// empty; a 50th device ends the program (code 4).
void scan_pci_devices();

// Lists the table with the bar on the device chosen last. 0 when a device
// was chosen (it is now the SelectedDevice), 1 when the list was left with
// Esc.
int select_pci_device();

// The load command's "PCI Device" branch: a device from the list, its
// nvRAM's first 128 bytes into the content and its image into the live one,
// and a message saying how it went. A failed read leaves the default image;
// either way the valid length is 128 afterwards.
void load_from_device();

}  // namespace builder
