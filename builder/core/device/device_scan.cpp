#include "builder/core/device/device_scan.h"

#include "builder/core/device/pci_bios_services.h"

namespace builder::core {

namespace {

constexpr int devices_per_bus = 32;
constexpr std::uint16_t no_device = 0xFFFF;

constexpr std::uint8_t reg_vendor_id = 0x00;
constexpr std::uint8_t reg_device_id = 0x02;
constexpr std::uint8_t reg_subclass = 0x0A;
constexpr std::uint8_t reg_base_class = 0x0B;

// A device is listed only where the BIOS's own search finds it too: the
// search walks every device with these IDs until it meets this place or
// runs out, so identical boards are each confirmed at their own place.
bool confirmed_by_search(machine::Machine& m, const PciDevice& d) {
    for (std::uint32_t index = 0; index <= 0xFFFF; ++index) {
        std::uint8_t bus = 0;
        std::uint8_t device_function = 0;
        if (bios_find_pci_device(m, d.device_id, d.vendor_id, static_cast<std::uint16_t>(index), &bus,
                                 &device_function) != bios_success) {
            return false;
        }
        if (bus == d.bus && device_function == d.device_function) return true;
    }
    return false;
}

}  // namespace

posix::Result<std::vector<PciDevice>> scan_pci_devices(machine::Machine& m, DeviceLimit limit) {
    std::vector<PciDevice> devices;
    std::uint8_t last_bus = 0;
    if (bios_pci_present(m, nullptr, nullptr, &last_bus) != bios_success) return devices;
    for (int bus = 0; bus <= last_bus; ++bus) {
        for (int number = 0; number < devices_per_bus; ++number) {
            PciDevice d;
            d.bus = static_cast<std::uint8_t>(bus);
            d.device_function = static_cast<std::uint8_t>(number * 8);
            if (bios_read_cfg_word(m, d.bus, d.device_function, reg_vendor_id, &d.vendor_id) != bios_success ||
                d.vendor_id == no_device) {
                continue;
            }
            // A device that answered its vendor ID answers these too; a
            // failed read leaves its field 0.
            (void)bios_read_cfg_word(m, d.bus, d.device_function, reg_device_id, &d.device_id);
            (void)bios_read_cfg_byte(m, d.bus, d.device_function, reg_base_class, &d.base_class);
            (void)bios_read_cfg_byte(m, d.bus, d.device_function, reg_subclass, &d.subclass);
            if (!confirmed_by_search(m, d)) continue;
            devices.push_back(d);
            if (limit == DeviceLimit::promkit_table && devices.size() == max_pci_devices) return posix::failure(too_many_devices_text);
        }
    }
    return devices;
}

}  // namespace builder::core
