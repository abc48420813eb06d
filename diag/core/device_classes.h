#pragma once
// The class codes the device listing walks and the names it gives them.
#include <cstdint>

#include "diag/core/bar_sizing.h"

namespace diag::core {

// The base classes walked, in this order, and the type text of each.
struct DeviceType {
    std::uint8_t base_class;
    const char* text;
};
extern const DeviceType device_types[8];

// The description of a base class and sub-class; "" when there is none.
const char* device_description(std::uint8_t base_class, std::uint8_t sub_class);

const char* memory_type_text(MemoryType type);

}  // namespace diag::core
