/*
 * Searches the PCI BIOS by class code, fills in a record for each device found and hands it to the
 * visitor before searching on. The collecting variant runs the same walk with a visitor that
 * copies each record into a vector.
 */
#include "diag/core/device_walk.h"

#include "diag/core/board.h"

namespace diag::core {

std::size_t walk_pci_devices(machine::Machine& m, const std::function<void(const ListedDevice&)>& visit) {
    std::size_t listed = 0;
    for (const DeviceType& type : device_types) {
        // Sub-classes are tried upwards until one has no device; 256 of
        // them all answering still ends the walk.
        for (unsigned sub_class = 0; sub_class <= 0xFF; ++sub_class) {
            // Base class 02h with sub-class 01h searches for 020100h.
            const std::uint32_t class_code = std::uint32_t{type.base_class} << 16 | sub_class << 8;
            const FindResult found = find_pci_class_code(m, class_code, 0);
            // Leaves only the sub-class loop; the walk goes on with the next base class.
            if (!found.found()) break;
            ListedDevice device;
            device.type = &type;
            device.sub_class = static_cast<std::uint8_t>(sub_class);
            device.class_code = class_code;
            device.address = found.address;
            device.vendor_id = read_config_word(m, found.address, 0x00);
            device.device_id = read_config_word(m, found.address, 0x02);
            // Sizing puts the register and the command word back before it returns, so the device
            // is decoding as before when the visitor runs.
            device.base_address_0 = size_base_address(m, found.address, base_address_0);
            if (visit) visit(device);
            ++listed;
        }
    }
    return listed;
}

std::vector<ListedDevice> listed_pci_devices(machine::Machine& m) {
    std::vector<ListedDevice> devices;
    walk_pci_devices(m, [&](const ListedDevice& device) { devices.push_back(device); });
    return devices;
}

}  // namespace diag::core
