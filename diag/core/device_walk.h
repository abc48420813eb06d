#pragma once
// The walk of the device listing: the first device (index 0) of each class
// code with programming interface 00h, sub-classes counted up from 00h in
// each base class until one has no device.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "diag/core/bar_sizing.h"
#include "diag/core/device_classes.h"
#include "diag/core/pci_bios.h"
#include "machine/machine.h"

namespace diag::core {

struct ListedDevice {
    const DeviceType* type = nullptr;  // an entry of device_types
    std::uint8_t sub_class = 0;
    std::uint32_t class_code = 0;  // as searched: base class, sub-class, interface 00h
    PciAddress address;
    std::uint16_t vendor_id = 0;
    std::uint16_t device_id = 0;
    BarSizing base_address_0;  // sized as the walk reached the device
};

// Tells `visit` of each device as it is found, so a listing can show it
// before the walk goes on; returns the number found.
std::size_t walk_pci_devices(machine::Machine& m, const std::function<void(const ListedDevice&)>& visit);

// All of them, in the walk's order.
std::vector<ListedDevice> listed_pci_devices(machine::Machine& m);

}  // namespace diag::core
