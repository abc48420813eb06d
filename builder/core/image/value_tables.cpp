#include "builder/core/image/value_tables.h"

#include <algorithm>

namespace builder::core {

namespace {

template <typename Table, typename Match>
int first_match(const Table& table, Match match) {
    const auto found = std::find_if(table.begin(), table.end(), match);
    return found == table.end() ? 0 : static_cast<int>(found - table.begin());
}

bool valid_class_index(int class_idx) { return class_idx >= 0 && class_idx < class_count; }

}  // namespace

int class_index(std::uint8_t code) {
    return first_match(class_codes, [code](std::uint8_t c) { return c == code; });
}

int subclass_index(int class_idx, std::uint8_t code) {
    if (!valid_class_index(class_idx)) {
        return 0;
    }
    return first_match(subclass_codes[class_idx], [code](std::uint8_t c) { return c == code; });
}

int subclass_count(int class_idx) {
    if (!valid_class_index(class_idx)) {
        return 0;
    }
    const auto& names = subclass_names[class_idx];
    return static_cast<int>(std::find(names.begin(), names.end(), nullptr) - names.begin());
}

int rom_index(std::uint32_t value) {
    return first_match(rom_sizes, [value](std::uint32_t v) { return v == value; });
}

int mem_size_index(std::uint32_t value) {
    constexpr std::uint32_t compared = 0x3FFFFFF0;
    return first_match(mem_size_masks, [value](std::uint32_t m) { return (m & compared) == (value & compared); });
}

int io_size_index(std::uint32_t value) {
    constexpr std::uint32_t compared = 0x3FFFFFFC;
    return first_match(io_size_masks, [value](std::uint32_t m) { return (m & compared) == (value & compared); });
}

int width_index(std::uint32_t value) { return 3 - static_cast<int>(value >> 30); }

std::uint32_t width_code(int width_idx) { return static_cast<std::uint32_t>(3 - width_idx) & 3u; }

}  // namespace builder::core
