/*
 * Joins the part table's short names with single blanks, none leading or trailing.
 */
#include "builder/core/device/nvram_parts.h"

namespace builder::core {

std::string nvram_device_names() {
    std::string names;
    for (const NvramDevice& d : NvramDeviceTable) {
        if (!names.empty()) names += ' ';
        names += d.short_name;
    }
    return names;
}

}  // namespace builder::core
