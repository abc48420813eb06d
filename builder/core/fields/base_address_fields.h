#pragma once
// The fields of the base address editor ("[ Edit Base Address ]") and the
// value built from them. Which fields a form has depends on the type chosen
// and on the base address: base address 0, the chip's operation registers,
// is always 64 bytes, never prefetchable and has no pass-through width, so
// its memory form has only the location and its I/O form none.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "builder/core/fields/field_checks.h"
#include "builder/core/fields/form_field.h"
#include "builder/core/image/base_address.h"

namespace builder::core {

// What the editor works on for one base address while it is open.
struct BaseAddressEntry {
    int n = 0;
    BaseAddressType type = BaseAddressType::disabled;
    std::string location_text;      // "0" or "1"
    std::string prefetchable_text;  // "Y" or "N"
    std::string size_text;          // the size mask, "%8.8lX"
    std::string width_text;         // the width index as one digit
    int location = 0;
    int mem_size_index = 0;
    int io_size_index = 0;
    int width_index = 3;
};

using BaseAddressField = FormField<BaseAddressEntry>;

namespace base_address_rows {
using E = BaseAddressEntry;
std::optional<std::string> check_location(E& e, std::string_view text);
std::optional<std::string> check_mem_size(E& e, std::string_view text);
std::optional<std::string> check_io_size(E& e, std::string_view text);
std::optional<std::string> check_width(E& e, std::string_view text);
const char* location_name(const E& e);
const char* mem_size_name(const E& e);
const char* io_size_name(const E& e);
const char* width_name(const E& e);
}  // namespace base_address_rows

// The places of the fields in base_address_fields.
enum class BaseAddressRow : std::size_t { location, prefetchable, memory_size, io_size, width };

inline constexpr std::array<BaseAddressField, 5> base_address_fields = [] {
    using namespace base_address_rows;
    return std::array<BaseAddressField, 5>{{
        {.name = "location", .mask = "<01>", .text = &E::location_text, .check = check_location,
         .refusal = check_message::mem_location, .choice_name = location_name},
        {.name = "prefetchable", .mask = "Y", .upper = true, .text = &E::prefetchable_text,
         .check = text_check<E, check_yes_no>, .refusal = check_message::yes_no},
        {.name = "memory_size", .mask = "HHHHHHHH", .text = &E::size_text, .check = check_mem_size,
         .choice_name = mem_size_name},
        {.name = "io_size", .mask = "HHHHHHHH", .text = &E::size_text, .check = check_io_size,
         .choice_name = io_size_name},
        {.name = "width", .mask = "<0123>", .text = &E::width_text, .check = check_width,
         .refusal = check_message::width, .choice_name = width_name},
    }};
}();

constexpr const BaseAddressField& base_address_field(BaseAddressRow row) {
    return base_address_fields[static_cast<std::size_t>(row)];
}

// The entry for base address n as a form of `type` shows `value` (as
// read_base_address reads it): location and prefetch from bits 1 and 3, the
// size looked up in the type's table (0 when nothing matches), the width
// from bits 31-30; base address 0 is 64 bytes and not prefetchable.
BaseAddressEntry base_address_entry(int n, BaseAddressType type, std::uint32_t value);

// Whether the entry's form has the field.
bool form_has_field(const BaseAddressEntry& entry, BaseAddressRow row);

// The value built from the form: Memory: the memory size mask, bit 1 when
// the location is "1", bit 3 when prefetchable, the width code in bits
// 31-30. I/O: the I/O size mask, bit 0, the width code. Disabled: 0.
std::uint32_t base_address_value(const BaseAddressEntry& entry);
// The value base address n keeps for a built value: base address 0 keeps
// only its low byte, with FFh and the maker's vendor ID above it.
std::uint32_t stored_base_address(int n, std::uint32_t value);

}  // namespace builder::core
