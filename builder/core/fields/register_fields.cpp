#include "builder/core/fields/register_fields.h"

#include "builder/core/image/value_tables.h"

namespace builder::core {

namespace register_rows {

namespace {

std::size_t at(int index) { return static_cast<std::size_t>(index); }

}  // namespace

// Another class starts from its first sub-class: the sub-class codes are
// the new class's. The same class keeps its sub-class.
std::optional<std::string> check_class(E& e, std::string_view text) {
    const auto chosen = choose_class(text, e.class_index);
    if (!chosen) return refusal_of(chosen);
    if (*chosen != e.class_index) {
        e.class_index = *chosen;
        e.subclass_index = 0;
        e.subclass_code = two_hex_digits(subclass_codes[at(*chosen)][0]);
    }
    return std::nullopt;
}
const char* class_choice_name(const E& e) { return class_names[at(e.class_index)]; }
int class_choice(const E& e) { return e.class_index; }
void fill_class(E& e, const ConfigImage& i) {
    e.class_index = class_index(i.base_class);
    e.class_code = two_hex_digits(class_codes[at(e.class_index)]);
}
void store_class(ConfigImage& i, const E& e) { i.base_class = class_codes[at(e.class_index)]; }
const char* class_value_name(const ConfigImage& i) {
    const auto found = find_class(i.base_class);
    return found ? class_names[at(*found)] : nullptr;
}

std::optional<std::string> check_subclass(E& e, std::string_view text) {
    const auto chosen = choose_subclass(text, e.class_index, e.subclass_index);
    if (!chosen) return refusal_of(chosen);
    e.subclass_index = *chosen;
    return std::nullopt;
}
const char* subclass_choice_name(const E& e) { return subclass_names[at(e.class_index)][at(e.subclass_index)]; }
// A sub-class index means a code only under its class.
int subclass_choice(const E& e) { return e.class_index * subclass_places + e.subclass_index; }
// Filled after the class, whose index it looks up in.
void fill_subclass(E& e, const ConfigImage& i) {
    e.subclass_index = subclass_index(class_index(i.base_class), i.subclass);
    e.subclass_code = two_hex_digits(subclass_codes[at(class_index(i.base_class))][at(e.subclass_index)]);
}
void store_subclass(ConfigImage& i, const E& e) { i.subclass = subclass_codes[at(e.class_index)][at(e.subclass_index)]; }
const char* subclass_value_name(const ConfigImage& i) {
    const auto klass = find_class(i.base_class);
    if (!klass) return nullptr;
    const auto found = find_subclass(*klass, i.subclass);
    return found ? subclass_names[at(*klass)][at(*found)] : nullptr;
}

// A refused value never becomes the pin being edited (the old builder
// scanned the typed digit into it first and refused it after): the pin
// list then opens on the pin last accepted, Esc there puts that one back,
// and the name beside the field keeps naming it. A pin of 5 to 9 would
// have opened the list on no entry and left a blank field behind.
std::optional<std::string> check_pin(E& e, std::string_view text) {
    const auto chosen = choose_int_pin(text, e.pin_value);
    if (!chosen) return refusal_of(chosen);
    e.pin_value = *chosen;
    return std::nullopt;
}
// A pin the table cannot name has no description.
const char* pin_choice_name(const E& e) {
    return e.pin_value >= 0 && e.pin_value < int_pin_count ? int_pin_names[at(e.pin_value)] : "";
}
int pin_choice(const E& e) { return e.pin_value; }
void fill_pin(E& e, const ConfigImage& i) {
    e.pin_value = i.interrupt_pin;
    e.interrupt_pin = int_pin_text(e.pin_value);
}
void store_pin(ConfigImage& i, const E& e) { i.interrupt_pin = static_cast<std::uint8_t>(e.pin_value); }
const char* pin_value_name(const ConfigImage& i) {
    return i.interrupt_pin < int_pin_count ? int_pin_names[i.interrupt_pin] : nullptr;
}

std::optional<std::string> check_rom(E& e, std::string_view text) {
    const auto chosen = choose_rom_size(text, e.rom_index);
    if (!chosen) return refusal_of(chosen);
    e.rom_index = *chosen;
    return std::nullopt;
}
const char* rom_choice_name(const E& e) { return rom_size_names[at(e.rom_index)]; }
int rom_choice(const E& e) { return e.rom_index; }
// Lower-case digits as the form opens; a choice from the list types them
// in upper case.
void fill_rom(E& e, const ConfigImage& i) {
    e.rom_index = rom_index(i.expansion_rom);
    e.expansion_rom = hex_digits(rom_sizes[at(e.rom_index)], 8, true);
}
void store_rom(ConfigImage& i, const E& e) { i.expansion_rom = rom_sizes[at(e.rom_index)]; }
const char* rom_value_name(const ConfigImage& i) {
    const auto found = find_rom_size(i.expansion_rom);
    return found ? rom_size_names[at(*found)] : nullptr;
}

}  // namespace register_rows

OtherRegisterEntry other_register_entry(const ConfigImage& image) {
    OtherRegisterEntry entry;
    for (const RegisterField& field : register_fields) field.fill(entry, image);
    return entry;
}

ConfigImage store_other_registers(ConfigImage image, const OtherRegisterEntry& entry) {
    for (const RegisterField& field : register_fields) field.store(image, entry);
    return image;
}

}  // namespace builder::core
