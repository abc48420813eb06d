#pragma once
// What the editors put into the image: the texts their fields start from,
// and the values built from the fields once the user accepts them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/core/image/base_address.h"
#include "builder/core/image/config_image.h"

namespace builder::core {

// A hexadecimal field's value: what it holds, or `previous` when it was
// left blank (or holds no hexadecimal value), so that blanking a field
// keeps what the image had.
std::uint32_t hex_field_value(std::string_view text, std::uint32_t previous);

// The fields of the configuration register form, one text per field in
// form order, and the choices its checks and lists keep. The class and
// sub-class codes, the pin and the ROM size are stored from the choices, not
// from the texts.
struct OtherRegisterEntry {
    std::string vendor_id;       // "%04.4X"
    std::string device_id;       // "%04.4X"
    std::string revision_id;     // "%02.2X"
    std::string class_code;      // "%2.2X" of the class index's code
    std::string subclass_code;   // "%2.2X" of the sub-class index's code
    std::string prog_if;         // "%02.2X"
    std::string latency_timer;   // "%02.2X"
    std::string multi_function;  // "Y" or "N"
    std::string bist_capable;    // "Y" or "N"
    std::string interrupt_line;  // "%02.2X"
    std::string interrupt_pin;   // "%d", blank for a pin the table cannot name
    std::string min_grant;       // "%02.2X"
    std::string max_latency;     // "%02.2X"
    std::string expansion_rom;   // "%8.8lx" of the ROM index's value, lower case
    int class_index = 0;
    int subclass_index = 0;
    int pin_value = 0;
    int rom_index = 0;
};

// The entry for an image: codes outside the tables look up as the tables'
// first entries; a pin above 4 keeps its value but shows as a blank field.
OtherRegisterEntry other_register_entry(const ConfigImage& image);
// The image with the form's values in, stored in this order: vendor and
// device IDs, revision, base class and sub-class, programming interface,
// latency, the multi-function and BIST bits (their other bits kept),
// interrupt line and pin, grant, latency, expansion ROM.
ConfigImage store_other_registers(ConfigImage image, const OtherRegisterEntry& entry);

// The text of an interrupt pin's field: the pin, or a blank for one above 4.
std::string int_pin_text(int pin_value);
// "%2.2X" of a byte, as the class and sub-class lists type it.
std::string two_hex_digits(std::uint32_t value);
// "%8.8lX" of a value, as the size and ROM lists type it.
std::string eight_hex_digits(std::uint32_t value);

// What the base address editor's form gives for one base address.
struct BaseAddressChoice {
    BaseAddressType type = BaseAddressType::disabled;
    int mem_size_index = 0;
    bool below_1mb = false;
    bool prefetchable = false;
    int io_size_index = 0;
    int width_index = 3;
};

// Memory: the size mask, bit 1 below 1 MB, bit 3 prefetchable, the width
// code in bits 31-30. I/O: the size mask, bit 0, the width code. Disabled: 0.
std::uint32_t base_address_value(const BaseAddressChoice& choice);
// The value base address n keeps for a built value: base address 0 keeps
// only its low byte, with FFh and the maker's vendor ID above it.
std::uint32_t stored_base_address(int n, std::uint32_t value);

// The special options' three answers, "N" for a set bit: bits 7, 6 and 5.
inline constexpr std::array<std::uint8_t, 3> special_option_bits = {
    option_bus_master_by_add_on, option_rdfifo_enables_bpclk, option_wrfifo_enables_bpclk};
using SpecialOptionTexts = std::array<std::string, 3>;
SpecialOptionTexts special_option_texts(std::uint8_t options);
// Each bit set when its answer is "N"; bits 4-0 kept.
std::uint8_t store_special_options(std::uint8_t options, const SpecialOptionTexts& texts);

}  // namespace builder::core
