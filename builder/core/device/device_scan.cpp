#include "builder/core/device/device_scan.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "builder/core/device/pci_bios_services.h"

namespace builder::core {

namespace {

constexpr int devices_per_bus = 32;
constexpr std::uint16_t no_device = 0xFFFF;

constexpr std::uint8_t reg_vendor_id = 0x00;
constexpr std::uint8_t reg_device_id = 0x02;
constexpr std::uint8_t reg_subclass = 0x0A;
constexpr std::uint8_t reg_base_class = 0x0B;

// What the BIOS's search has answered for one pair of IDs, index by index,
// and whether it has run out.
struct SearchAnswers {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> places;
    bool ended = false;
};

// A device is listed only where the BIOS's own search finds it too: the
// search walks every device with these IDs until it meets this place or
// runs out, so identical boards are each confirmed at their own place.
// `asked` holds the answers from earlier devices with the same IDs (empty
// for a search of its own): the buses do not change during a scan.
bool confirmed_by_search(machine::Machine& m, const PciDevice& d, SearchAnswers& asked) {
    const std::pair place(d.bus, d.device_function);
    if (std::find(asked.places.begin(), asked.places.end(), place) != asked.places.end()) return true;
    while (!asked.ended && asked.places.size() <= 0xFFFF) {
        std::uint8_t bus = 0;
        std::uint8_t device_function = 0;
        if (bios_find_pci_device(m, d.device_id, d.vendor_id, static_cast<std::uint16_t>(asked.places.size()), &bus,
                                 &device_function) != bios_success) {
            asked.ended = true;
            break;
        }
        asked.places.emplace_back(bus, device_function);
        if (asked.places.back() == place) return true;
    }
    return false;
}

}  // namespace

posix::Result<std::vector<PciDevice>> scan_pci_devices(machine::Machine& m, DeviceLimit limit,
                                                       SearchConfirmation confirmation) {
    std::vector<PciDevice> devices;
    std::unordered_map<std::uint32_t, SearchAnswers> answers;  // by vendor and device ID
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
            // promkit asks the search afresh for each device, as it always
            // has; t720x, with no table to bound the scan, asks for each
            // index once, so that a bus of many identical functions costs
            // one search of each rather than one for each pair of them.
            SearchAnswers fresh;
            SearchAnswers& asked =
                limit == DeviceLimit::none ? answers[std::uint32_t{d.vendor_id} << 16 | d.device_id] : fresh;
            if (confirmation == SearchConfirmation::required && !confirmed_by_search(m, d, asked)) continue;
            devices.push_back(d);
            if (limit == DeviceLimit::promkit_table && devices.size() == max_pci_devices) {
                return posix::failure(too_many_devices_text);
            }
        }
    }
    return devices;
}

}  // namespace builder::core
