/*
 * Carries values between the configuration image and the texts and choices of the editors. Each
 * direction has its own function: one builds an entry from the image, its partner takes the image
 * by value and returns it with the entry's values in, so the caller's copy changes only when it
 * assigns the result. Typed hexadecimal fields fall back to the image's old value, while table
 * choices travel as indexes and are looked up again on storing.
 */
#include "builder/core/checks/edited_values.h"

#include <cctype>
#include <cstdio>

#include "builder/core/checks/field_checks.h"
#include "builder/core/image/value_tables.h"

namespace builder::core {

namespace {

std::string formatted(const char* format, unsigned value) {
    // Room for 15 characters and the terminator; the longest text made here has eight digits.
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string yes_no_text(bool yes) { return yes ? "Y" : "N"; }

// An empty text is not a no, so store_special_options treats it like a yes.
bool is_no(std::string_view text) { return !text.empty() && (text.front() == 'N' || text.front() == 'n'); }

// The operands are promoted to int, so the result is cast back to a byte. Clearing 80h in 85h
// gives 05h.
std::uint8_t with_bit(std::uint8_t byte, std::uint8_t bit, bool set) {
    return static_cast<std::uint8_t>(set ? byte | bit : byte & ~bit);
}

// Only the low eight bits are kept: a field that scans as 1FFh stores FFh.
std::uint8_t byte_value(std::string_view text, std::uint8_t previous) {
    return static_cast<std::uint8_t>(hex_field_value(text, previous));
}

std::uint16_t word_value(std::string_view text, std::uint16_t previous) {
    return static_cast<std::uint16_t>(hex_field_value(text, previous));
}

}  // namespace

std::uint32_t hex_field_value(std::string_view text, std::uint32_t previous) {
    // Only a failed scan falls back to the old value; a scanned 0 is a value and is stored.
    return scan_hex(text).value_or(previous);
}

std::string int_pin_text(int pin_value) {
    // Pins from 0 to int_pin_count - 1 have a text. Others give one space, not an empty string.
    if (pin_value < 0 || pin_value >= int_pin_count) return " ";
    return formatted("%d", static_cast<unsigned>(pin_value));
}

// The precision is a minimum, not a limit: 5 gives "05", but 123h would give "123".
std::string two_hex_digits(std::uint32_t value) { return formatted("%2.2X", value); }

std::string eight_hex_digits(std::uint32_t value) { return formatted("%8.8X", value); }

OtherRegisterEntry other_register_entry(const ConfigImage& image) {
    OtherRegisterEntry entry;
    entry.class_index = class_index(image.base_class);
    // The class index has to be found first, as it picks the row of sub-classes searched here.
    entry.subclass_index = subclass_index(entry.class_index, image.subclass);
    entry.rom_index = rom_index(image.expansion_rom);
    entry.pin_value = image.interrupt_pin;
    entry.vendor_id = formatted("%04.4X", image.vendor_id);
    entry.device_id = formatted("%04.4X", image.device_id);
    entry.revision_id = formatted("%02.2X", image.revision_id);
    // Taken from the table rather than the image, so the field shows the code that
    // store_other_registers writes for this index.
    entry.class_code = two_hex_digits(class_codes[static_cast<std::size_t>(entry.class_index)]);
    entry.subclass_code = two_hex_digits(
        subclass_codes[static_cast<std::size_t>(entry.class_index)][static_cast<std::size_t>(entry.subclass_index)]);
    entry.prog_if = formatted("%02.2X", image.prog_if);
    entry.latency_timer = formatted("%02.2X", image.latency_timer);
    entry.multi_function = yes_no_text((image.header_type & header_multi_function) != 0);
    entry.bist_capable = yes_no_text((image.bist & bist_capable) != 0);
    entry.interrupt_line = formatted("%02.2X", image.interrupt_line);
    entry.interrupt_pin = int_pin_text(entry.pin_value);
    entry.min_grant = formatted("%02.2X", image.min_grant);
    entry.max_latency = formatted("%02.2X", image.max_latency);
    entry.expansion_rom = formatted("%8.8x", rom_sizes[static_cast<std::size_t>(entry.rom_index)]);
    return entry;
}

ConfigImage store_other_registers(ConfigImage image, const OtherRegisterEntry& entry) {
    image.vendor_id = word_value(entry.vendor_id, image.vendor_id);
    image.device_id = word_value(entry.device_id, image.device_id);
    image.revision_id = byte_value(entry.revision_id, image.revision_id);
    // The indexes are used unchecked: they must lie within the tables, and the sub-class index
    // must belong to this class's row.
    image.base_class = class_codes[static_cast<std::size_t>(entry.class_index)];
    image.subclass =
        subclass_codes[static_cast<std::size_t>(entry.class_index)][static_cast<std::size_t>(entry.subclass_index)];
    image.prog_if = byte_value(entry.prog_if, image.prog_if);
    image.latency_timer = byte_value(entry.latency_timer, image.latency_timer);
    image.header_type = with_bit(image.header_type, header_multi_function, is_yes(entry.multi_function));
    image.bist = with_bit(image.bist, bist_capable, is_yes(entry.bist_capable));
    image.interrupt_line = byte_value(entry.interrupt_line, image.interrupt_line);
    // Stored from the number, so a pin shown as a blank field survives an edit.
    image.interrupt_pin = static_cast<std::uint8_t>(entry.pin_value);
    image.min_grant = byte_value(entry.min_grant, image.min_grant);
    image.max_latency = byte_value(entry.max_latency, image.max_latency);
    image.expansion_rom = rom_sizes[static_cast<std::size_t>(entry.rom_index)];
    return image;
}

std::uint32_t base_address_value(const BaseAddressChoice& choice) {
    // The width code lands in bits 31-30: code 1 becomes 40000000h, code 2 80000000h.
    const std::uint32_t width = width_code(choice.width_index) << 30;
    switch (choice.type) {
        case BaseAddressType::memory: {
            std::uint32_t value = mem_size_masks[static_cast<std::size_t>(choice.mem_size_index)] | width;
            if (choice.below_1mb) value |= base_address_below_1mb;
            if (choice.prefetchable) value |= base_address_prefetchable;
            return value;
        }
        case BaseAddressType::io:
            return io_size_masks[static_cast<std::size_t>(choice.io_size_index)] | base_address_io | width;
        case BaseAddressType::disabled:
            break;
    }
    // A disabled base address drops the width code too.
    return 0;
}

std::uint32_t stored_base_address(int n, std::uint32_t value) { return n == 0 ? stored_base_address0(value) : value; }

SpecialOptionTexts special_option_texts(std::uint8_t options) {
    SpecialOptionTexts texts;
    // The sense is inverted: a clear bit reads "Y". With bits 7, 6 and 5 in this order, A0h gives
    // "N", "Y", "N".
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = yes_no_text((options & special_option_bits[i]) == 0);
    return texts;
}

std::uint8_t store_special_options(std::uint8_t options, const SpecialOptionTexts& texts) {
    // Each pass changes one bit of the running value: A5h with the answers "Y", "Y", "N" loses bit
    // 7, keeps bit 6 clear and bit 5 set, and ends as 25h.
    for (std::size_t i = 0; i < texts.size(); ++i) options = with_bit(options, special_option_bits[i], is_no(texts[i]));
    return options;
}

}  // namespace builder::core
