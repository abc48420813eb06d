#pragma once
// The fields of the configuration register form ("[ Edit Other
// Configuration Registers ]"), in form order: Tab and Enter go down this
// table. The form adds only where it draws each field and its list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "builder/core/fields/field_checks.h"
#include "builder/core/fields/field_text.h"
#include "builder/core/fields/form_field.h"
#include "builder/core/image/config_image.h"

namespace builder::core {

// The form's texts, one per field, and the choices its checks and lists
// keep. The class and sub-class codes, the pin and the ROM size are stored
// from the choices, not from the texts.
struct OtherRegisterEntry {
    std::string vendor_id;
    std::string device_id;
    std::string revision_id;
    std::string class_code;     // the code of the class index
    std::string subclass_code;  // the code of the sub-class index
    std::string prog_if;
    std::string latency_timer;
    std::string multi_function;  // "Y" or "N"
    std::string bist_capable;    // "Y" or "N"
    std::string interrupt_line;
    std::string interrupt_pin;  // blank for a pin the table cannot name
    std::string min_grant;
    std::string max_latency;
    std::string expansion_rom;  // lower case as the form opens
    int class_index = 0;
    int subclass_index = 0;
    int pin_value = 0;
    int rom_index = 0;
};

using RegisterField = FormField<OtherRegisterEntry>;

namespace register_rows {

using E = OtherRegisterEntry;

// A field of any value of its width, typed in hexadecimal: as many digits
// as the value has nibbles.
template <std::string E::*text, auto member>
void fill_hex(E& e, const ConfigImage& i) {
    e.*text = hex_digits(i.*member, static_cast<int>(2 * sizeof(i.*member)));
}
template <std::string E::*text, auto member>
void store_hex(ConfigImage& i, const E& e) {
    using T = std::remove_reference_t<decltype(i.*member)>;
    i.*member = static_cast<T>(hex_field_value(e.*text, i.*member));
}
template <auto member>
std::uint32_t value_of(const ConfigImage& i) {
    return i.*member;
}
template <std::string E::*text, auto member>
constexpr RegisterField hex_field(std::string_view name, std::string_view mask,
                                  std::optional<std::string> (*check)(E&, std::string_view) = nullptr) {
    // The mask is as wide as the value: a table that says otherwise does
    // not compile.
    if (mask.size() != 2 * sizeof(ConfigImage{}.*member) || mask.find_first_not_of('H') != std::string_view::npos) {
        throw "a hexadecimal field's mask has a digit for each nibble of its value";
    }
    return {.name = name, .mask = mask, .upper = true, .text = text, .check = check,
            .fill = fill_hex<text, member>, .store = store_hex<text, member>, .value = value_of<member>};
}

// Bit 7 of a byte as a yes/no answer, "Y" for a set bit; the other bits
// are kept.
template <std::string E::*text, auto member>
void fill_bit7(E& e, const ConfigImage& i) {
    e.*text = yes_no_text((i.*member & 0x80) != 0);
}
template <std::string E::*text, auto member>
void store_bit7(ConfigImage& i, const E& e) {
    i.*member = static_cast<std::uint8_t>(is_yes(e.*text) ? i.*member | 0x80 : i.*member & 0x7F);
}
template <auto member>
std::uint32_t bit7_value(const ConfigImage& i) {
    return (i.*member & 0x80) != 0 ? 1 : 0;
}
template <std::string E::*text, auto member>
constexpr RegisterField bit7_field(std::string_view name) {
    return {.name = name, .mask = "Y", .upper = true, .text = text,
            .check = text_check<E, check_yes_no>, .refusal = check_message::yes_no,
            .fill = fill_bit7<text, member>, .store = store_bit7<text, member>, .value = bit7_value<member>};
}
static_assert(header_multi_function == 0x80 && bist_capable == 0x80);

// The fields with value tables, in register_fields.cpp.
std::optional<std::string> check_class(E& e, std::string_view text);
const char* class_choice_name(const E& e);
int class_choice(const E& e);
void fill_class(E& e, const ConfigImage& i);
void store_class(ConfigImage& i, const E& e);
const char* class_value_name(const ConfigImage& i);

std::optional<std::string> check_subclass(E& e, std::string_view text);
const char* subclass_choice_name(const E& e);
int subclass_choice(const E& e);
void fill_subclass(E& e, const ConfigImage& i);
void store_subclass(ConfigImage& i, const E& e);
const char* subclass_value_name(const ConfigImage& i);

std::optional<std::string> check_pin(E& e, std::string_view text);
const char* pin_choice_name(const E& e);
int pin_choice(const E& e);
void fill_pin(E& e, const ConfigImage& i);
void store_pin(ConfigImage& i, const E& e);
const char* pin_value_name(const ConfigImage& i);

std::optional<std::string> check_rom(E& e, std::string_view text);
const char* rom_choice_name(const E& e);
int rom_choice(const E& e);
void fill_rom(E& e, const ConfigImage& i);
void store_rom(ConfigImage& i, const E& e);
const char* rom_value_name(const ConfigImage& i);

}  // namespace register_rows

inline constexpr std::array<RegisterField, 14> register_fields = [] {
    using namespace register_rows;
    using I = ConfigImage;
    return std::array<RegisterField, 14>{{
        hex_field<&E::vendor_id, &I::vendor_id>("vendor_id", "HHHH", text_check<E, check_vendor_id>),
        hex_field<&E::device_id, &I::device_id>("device_id", "HHHH"),
        hex_field<&E::revision_id, &I::revision_id>("revision_id", "HH"),
        {.name = "base_class", .mask = "HH", .text = &E::class_code, .check = check_class,
         .choice_name = class_choice_name, .choice = class_choice, .fill = fill_class, .store = store_class,
         .value = value_of<&I::base_class>, .value_name = class_value_name},
        {.name = "subclass", .mask = "HH", .text = &E::subclass_code, .check = check_subclass,
         .choice_name = subclass_choice_name, .choice = subclass_choice, .fill = fill_subclass,
         .store = store_subclass, .value = value_of<&I::subclass>, .value_name = subclass_value_name},
        hex_field<&E::prog_if, &I::prog_if>("prog_if", "HH"),
        hex_field<&E::latency_timer, &I::latency_timer>("latency_timer", "HH", text_check<E, check_latency>),
        bit7_field<&E::multi_function, &I::header_type>("multi_function"),
        bit7_field<&E::bist_capable, &I::bist>("bist_capable"),
        hex_field<&E::interrupt_line, &I::interrupt_line>("interrupt_line", "HH"),
        {.name = "interrupt_pin", .mask = "9", .upper = true, .text = &E::interrupt_pin, .check = check_pin,
         .refusal = check_message::int_pin, .choice_name = pin_choice_name, .choice = pin_choice,
         .fill = fill_pin, .store = store_pin, .value = value_of<&I::interrupt_pin>, .value_name = pin_value_name},
        hex_field<&E::min_grant, &I::min_grant>("min_grant", "HH"),
        hex_field<&E::max_latency, &I::max_latency>("max_latency", "HH"),
        {.name = "expansion_rom", .mask = "HHHHHHHH", .text = &E::expansion_rom, .check = check_rom,
         .choice_name = rom_choice_name, .choice = rom_choice, .fill = fill_rom, .store = store_rom,
         .value = value_of<&I::expansion_rom>, .value_name = rom_value_name},
    }};
}();

// The entry for an image, each field filled as its row says: codes outside
// the tables look up as the tables' first entries; a pin above 4 keeps its
// value but shows as a blank field.
OtherRegisterEntry other_register_entry(const ConfigImage& image);
// The image with every field of the entry stored, in form order.
ConfigImage store_other_registers(ConfigImage image, const OtherRegisterEntry& entry);

}  // namespace builder::core
