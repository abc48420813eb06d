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

// The scan gives up when it confirms this many devices.
inline constexpr int max_pci_devices = 50;

inline constexpr const char* too_many_devices_text = "Too many PCI devices\n";

// The devices found; none when there is no PCI BIOS or its installation
// check fails. Fails with too_many_devices_text at the 50th confirmed device.
posix::Result<std::vector<PciDevice>> scan_pci_devices(machine::Machine& m);

}  // namespace builder::core
