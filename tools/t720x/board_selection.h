#pragma once
// Which devices a device command works on: the places named with --device,
// or the T720x boards of the machine, every one decided before any board is
// touched.
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "builder/core/image/config_image.h"
#include "posix/result.h"
#include "tools/t720x/commands.h"

namespace t720x {

// "BB:DD", as the device list shows a place.
std::string place_text(const builder::core::PciDevice& d);
std::string place_text(unsigned bus, unsigned device);
// "VVVV:DDDD".
std::string ids_text(unsigned vendor_id, unsigned device_id);

// BUS:DEV in hexadecimal, as the device list shows it; ".0" may follow,
// the only function the scan lists.
posix::Result<std::pair<unsigned, unsigned>> parse_place(const std::string& text);

// VID:DID in hexadecimal, as --match takes it.
posix::Result<std::pair<unsigned, unsigned>> parse_ids(const std::string& text);

// The boards to work on. A device is a candidate when it has the maker's
// vendor ID (a blank board), the IDs of `image` (a board written before;
// none for a read) or those of a --match. Named places must be candidates
// unless --force; --all-boards takes every candidate and, with --expect,
// only as many as expected. With --verbose every device not taken is said
// on `notes`, with why.
posix::Result<std::vector<builder::core::PciDevice>> choose_devices(const std::vector<builder::core::PciDevice>& found,
                                                                    const DeviceChoice& choice,
                                                                    const builder::core::ConfigImage* image,
                                                                    std::ostream& notes);

}  // namespace t720x
