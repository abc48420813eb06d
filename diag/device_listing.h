#pragma once
// The start-up listing of PCI devices, found through the class-code search.
#include <cstdint>

namespace diag {

// The base classes walked, in this order, and the type text of each.
struct DeviceType {
    std::uint8_t base_class;
    const char* text;
};
extern const DeviceType device_types[8];

// The description of a base class and sub-class; "" when there is none.
const char* device_description(std::uint8_t base_class, std::uint8_t sub_class);

// The memory type text of a memory base address (its bits 2..1).
const char* memory_type_text(std::uint32_t base_address);

// Lists the first device of each class code with programming interface
// 00h, sub-classes counted up from 00h until one has no device. Ends the
// program when there is no device at all. Leaves TargetChip's bus and devfn
// on the last device listed.
void list_pci_devices();

}  // namespace diag
