/*
 * Searches the parallel code and name tables and does the bit arithmetic for size masks and
 * widths. The find functions report a miss as an empty optional; their index counterparts call
 * them and turn that miss into 0. Sub-class searches depend on the name lists too, since the names
 * decide how many codes count.
 */
#include "builder/core/image/value_tables.h"

#include <algorithm>

namespace builder::core {

namespace {

template <typename Table, typename Match>
std::optional<int> first_match(const Table& table, Match match) {
    const auto found = std::find_if(table.begin(), table.end(), match);
    if (found == table.end()) return std::nullopt;
    return static_cast<int>(found - table.begin());
}

bool valid_class_index(int class_idx) { return class_idx >= 0 && class_idx < class_count; }

// Bits a stored base address is compared on with a size mask: 29-4 for
// memory, 29-2 for I/O.
constexpr std::uint32_t mem_size_bits = 0x3FFFFFF0;
constexpr std::uint32_t io_size_bits = 0x3FFFFFFC;

}  // namespace

std::optional<int> find_class(std::uint8_t code) {
    return first_match(class_codes, [code](std::uint8_t c) { return c == code; });
}

std::optional<int> find_subclass(int class_idx, std::uint8_t code) {
    if (!valid_class_index(class_idx)) return std::nullopt;
    // Only the class's own places: those after its last code hold 00h too.
    const auto& codes = subclass_codes[static_cast<std::size_t>(class_idx)];
    const auto end = codes.begin() + subclass_count(class_idx);
    const auto found = std::find(codes.begin(), end, code);
    if (found == end) return std::nullopt;
    return static_cast<int>(found - codes.begin());
}

std::optional<int> find_rom_size(std::uint32_t value) {
    return first_match(rom_sizes, [value](std::uint32_t v) { return v == value; });
}

// Masking both sides drops the width code and the low flag bits: FFFFF002h compares as 3FFFF000h
// and gives index 8, 4 Kbytes.
std::optional<int> find_mem_size(std::uint32_t value) {
    return first_match(mem_size_masks,
                       [value](std::uint32_t m) { return (m & mem_size_bits) == (value & mem_size_bits); });
}

// A value with bits 29-2 all clear is still a match: it equals the last mask and gives index 28, 1
// Gbytes.
std::optional<int> find_io_size(std::uint32_t value) {
    return first_match(io_size_masks, [value](std::uint32_t m) { return (m & io_size_bits) == (value & io_size_bits); });
}

std::uint64_t region_size(std::uint32_t mask) {
    const std::uint32_t size_bits = mask & io_size_bits;
    if (size_bits == 0) return std::uint64_t{1} << 30;
    // ANDing with the two's complement keeps the lowest set bit, so 3FFFF000h gives 1000h, 4096
    // bytes. Zero would give 0 here, hence the return above.
    return size_bits & (~size_bits + 1);
}

int class_index(std::uint8_t code) { return find_class(code).value_or(0); }

int subclass_index(int class_idx, std::uint8_t code) { return find_subclass(class_idx, code).value_or(0); }

int subclass_count(int class_idx) {
    if (!valid_class_index(class_idx)) {
        return 0;
    }
    const auto& names = subclass_names[class_idx];
    // Unfilled places are null, and each list has one entry more than the seven places, so the
    // search finds an end even for the bridge class, which fills all seven.
    return static_cast<int>(std::find(names.begin(), names.end(), nullptr) - names.begin());
}

int rom_index(std::uint32_t value) { return find_rom_size(value).value_or(0); }

int mem_size_index(std::uint32_t value) { return find_mem_size(value).value_or(0); }

int io_size_index(std::uint32_t value) { return find_io_size(value).value_or(0); }

// The shift leaves 0 to 3, so the index stays inside the width tables; 40000000h gives 2, 8 bits.
int width_index(std::uint32_t value) { return 3 - static_cast<int>(value >> 30); }

std::uint32_t width_code(int width_idx) { return static_cast<std::uint32_t>(3 - width_idx) & 3u; }

}  // namespace builder::core
