/*
 * Turns a base address value into an editable entry and builds a value back from that entry. The
 * row checks keep what an accepted text selects as an index in the entry, and the name functions
 * look that index up for display. Building then takes size and width from the indexes but location
 * and prefetch from the texts, so the checks must have run before a typed size or width counts.
 */
#include "builder/core/fields/base_address_fields.h"

#include "builder/core/fields/field_text.h"
#include "builder/core/image/value_tables.h"

namespace builder::core {

namespace {

// Base address 0's one size: 64 bytes in either table.
constexpr int base_address0_mem_size = 2;
constexpr int base_address0_io_size = 4;
// The indexes are plain numbers into tables kept elsewhere, so these checks stop the build if a
// table is reordered. The mask has its low six bits clear, which makes 64 bytes, and bits 31-30
// clear, which leaves room for the width code.
static_assert(mem_size_masks[base_address0_mem_size] == 0x3FFFFFC0u);
static_assert(io_size_masks[base_address0_io_size] == 0x3FFFFFC0u);

// The index must not be negative: the cast would turn it into a huge one.
std::size_t at(int index) { return static_cast<std::size_t>(index); }

}  // namespace

namespace base_address_rows {

// A refused text leaves the choice as it was. The text itself is put into the entry by
// enter_field, after the check has accepted it.
std::optional<std::string> check_location(E& e, std::string_view text) {
    const auto chosen = choose_mem_location(text);
    if (chosen) e.location = *chosen;
    return refusal_of(chosen);
}
// The present index goes in as the choice to keep when the text is blank.
std::optional<std::string> check_mem_size(E& e, std::string_view text) {
    const auto chosen = core::choose_mem_size(text, e.mem_size_index);
    if (chosen) e.mem_size_index = *chosen;
    return refusal_of(chosen);
}
std::optional<std::string> check_io_size(E& e, std::string_view text) {
    const auto chosen = core::choose_io_size(text, e.io_size_index);
    if (chosen) e.io_size_index = *chosen;
    return refusal_of(chosen);
}
std::optional<std::string> check_width(E& e, std::string_view text) {
    const auto chosen = choose_width(text);
    if (chosen) e.width_index = *chosen;
    return refusal_of(chosen);
}
const char* location_name(const E& e) { return mem_location_names[at(e.location)]; }
const char* mem_size_name(const E& e) { return mem_size_names[at(e.mem_size_index)]; }
const char* io_size_name(const E& e) { return io_size_names[at(e.io_size_index)]; }
const char* width_name(const E& e) { return width_names[at(e.width_index)]; }

}  // namespace base_address_rows

BaseAddressEntry base_address_entry(int n, BaseAddressType type, std::uint32_t value) {
    BaseAddressEntry e;
    e.n = n;
    e.type = type;
    e.location = (value & base_address_below_1mb) != 0 ? 1 : 0;
    // Both size indexes are filled whatever the type, so either table can be looked up later. For
    // base address 0 the size bits of the value are ignored.
    e.mem_size_index = n == 0 ? base_address0_mem_size : mem_size_index(value);
    e.io_size_index = n == 0 ? base_address0_io_size : io_size_index(value);
    e.width_index = width_index(value);
    e.location_text = std::to_string(e.location);
    e.prefetchable_text = yes_no_text(n != 0 && (value & base_address_prefetchable) != 0);
    // The memory and I/O size rows share this one text, so the type decides which table it comes
    // from; a disabled entry shows the memory mask.
    e.size_text = eight_hex_digits(type == BaseAddressType::io ? io_size_masks[at(e.io_size_index)]
                                                               : mem_size_masks[at(e.mem_size_index)]);
    e.width_text = std::to_string(e.width_index);
    return e;
}

bool form_has_field(const BaseAddressEntry& entry, BaseAddressRow row) {
    switch (entry.type) {
        case BaseAddressType::memory:
            return row == BaseAddressRow::location || (entry.n != 0 && row != BaseAddressRow::io_size);
        case BaseAddressType::io:
            return entry.n != 0 && (row == BaseAddressRow::io_size || row == BaseAddressRow::width);
        case BaseAddressType::disabled:
            break;
    }
    return false;
}

// For example, memory mask 3FFFFFC0h with location "1" (bit 1) and prefetch "Y" (bit 3) gives
// 3FFFFFCAh, before the width code is added in bits 31-30.
std::uint32_t base_address_value(const BaseAddressEntry& entry) {
    const std::uint32_t width = width_code(entry.width_index) << 30;
    switch (entry.type) {
        case BaseAddressType::memory: {
            std::uint32_t value = mem_size_masks[at(entry.mem_size_index)] | width;
            if (entry.location_text == "1") value |= base_address_below_1mb;
            if (is_yes(entry.prefetchable_text)) value |= base_address_prefetchable;
            return value;
        }
        case BaseAddressType::io:
            return io_size_masks[at(entry.io_size_index)] | base_address_io | width;
        case BaseAddressType::disabled:
            break;
    }
    return 0;
}

std::uint32_t stored_base_address(int n, std::uint32_t value) { return n == 0 ? stored_base_address0(value) : value; }

}  // namespace builder::core
