#pragma once
// The nvRAM parts a write can be made for: one row each, holding all that
// the builder knows of a part. The pick list, t720x's names and usage, the
// transfer's burst sizes and pauses, the tests and the benchmarks all take
// their parts from here, so a new part is a new row (and a line of help).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace builder::core {

// Kinds of nvRAM part.
inline constexpr std::uint8_t nvram_flash = 0;   // page-write flash
inline constexpr std::uint8_t nvram_eeprom = 1;  // serial EEPROM

// What the transfer must allow a part of a kind after a burst: the part's
// own write cycle, during which a command sent is lost.
struct NvramTimings {
    std::uint32_t burst_pause_ms;
};
inline constexpr NvramTimings flash_timings{50};   // a flash part programs its page
inline constexpr NvramTimings eeprom_timings{5};   // an EEPROM writes its byte

constexpr const NvramTimings& nvram_timings(std::uint8_t kind) {
    return kind == nvram_flash ? flash_timings : eeprom_timings;
}

struct NvramDevice {
    const char* name;        // as the pick list shows it
    const char* short_name;  // as t720x and machine descriptions name it
    std::uint8_t kind;
    std::uint32_t size;       // bytes
    std::uint32_t page_size;  // bytes one burst writes
    NvramTimings timings;
};

// Rows of each kind; a serial EEPROM is written a byte at a time.
constexpr NvramDevice flash_part(const char* name, const char* short_name, std::uint32_t size,
                                 std::uint32_t page_size) {
    return {name, short_name, nvram_flash, size, page_size, flash_timings};
}
constexpr NvramDevice eeprom_part(const char* name, std::uint32_t size) {
    return {name, name, nvram_eeprom, size, 1, eeprom_timings};
}

// The parts, in the order the user is offered them.
inline constexpr std::array NvramDeviceTable{
    flash_part("Amtel AT29C256", "AT29C256", 32768, 64),
    flash_part("Amtel AT29C512", "AT29C512", 65536, 128),
    eeprom_part("24C01", 128),
    eeprom_part("24C02", 256),
    eeprom_part("24C04", 512),
    eeprom_part("24C08", 1024),
    eeprom_part("24C16", 2048),
};

// The chip sends an nvRAM address as two bytes, so no part may be larger:
// past 64 KiB its addresses would wrap onto its first bytes.
inline constexpr std::uint32_t nvram_address_space = 0x10000;

constexpr bool nvram_rows_sound() {
    for (const NvramDevice& d : NvramDeviceTable) {
        if (d.size == 0 || d.size > nvram_address_space) return false;
        // Bursts of whole pages end exactly at the part's end.
        if (d.page_size == 0 || d.size % d.page_size != 0) return false;
        if (d.kind != nvram_flash && d.kind != nvram_eeprom) return false;
        if (d.kind == nvram_eeprom && d.page_size != 1) return false;
        if (d.name[0] == '\0' || d.short_name[0] == '\0') return false;
    }
    return true;
}
static_assert(nvram_rows_sound(), "an nvRAM part is empty, larger than 64 KiB, or not whole pages");

namespace detail {
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}
}  // namespace detail

// The row of a part named by its short name or its shown name, in any case
// ("at29c256", "Amtel AT29C256"); nothing for any other name.
constexpr std::optional<std::size_t> find_nvram_device(std::string_view name) {
    for (std::size_t i = 0; i < NvramDeviceTable.size(); ++i) {
        const NvramDevice& d = NvramDeviceTable[i];
        if (detail::same_ignoring_case(name, d.short_name) || detail::same_ignoring_case(name, d.name)) return i;
    }
    return std::nullopt;
}

// find_nvram_device for a name that must be a part (tests, benchmarks):
// a name that is none fails to compile where the index is a constant, and
// throws std::invalid_argument where it is not.
constexpr std::size_t nvram_device_index(std::string_view name) {
    if (const auto found = find_nvram_device(name)) return *found;
    throw std::invalid_argument("no nvRAM part \"" + std::string(name) + "\"");
}

// The short names in table order between blanks: "AT29C256 ... 24C16".
std::string nvram_device_names();

}  // namespace builder::core
