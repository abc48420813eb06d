#pragma once
// The PCI devices the builder can transfer an image to or from: every
// function-0 device on the buses the PCI BIOS reports, each confirmed by the
// BIOS's own search, in bus and device order.
#include <cstdint>
#include <vector>

#include "machine/machine.h"
#include "posix/result.h"

namespace builder::core {

struct PciDevice {
    std::uint8_t bus = 0;
    std::uint8_t device_function = 0;  // device number * 8: function 0
    std::uint16_t device_id = 0;
    std::uint16_t vendor_id = 0;
    std::uint8_t base_class = 0;
    std::uint8_t subclass = 0;

    bool operator==(const PciDevice&) const = default;
};

// promkit's device table: its scan gives up when it confirms this many
// devices.
inline constexpr int max_pci_devices = 50;

inline constexpr const char* too_many_devices_text = "Too many PCI devices\n";

// Whose rule the scan keeps. promkit's table holds 49 devices and the 50th
// ends the program; t720x keeps no table and takes every device there is,
// since a PC of today has more than 50 functions.
enum class DeviceLimit { promkit_table, none };

// Whether a device must be found by the BIOS's search too. A test station
// takes every device that answers at its place, so that a chip the search
// misses is tested, and fails its chip search, rather than vanishing.
enum class SearchConfirmation { required, not_required };

// The devices found; none when there is no PCI BIOS or its installation
// check fails. Under promkit's rule it fails with too_many_devices_text at
// the 50th confirmed device; without a limit it never fails.
posix::Result<std::vector<PciDevice>> scan_pci_devices(
    machine::Machine& m, DeviceLimit limit = DeviceLimit::promkit_table,
    SearchConfirmation confirmation = SearchConfirmation::required);

}  // namespace builder::core
