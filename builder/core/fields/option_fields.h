#pragma once
// The fields of the special options form ("[ Edit Special Options ]"): three
// yes/no questions on the option bits of `options`, each bit stored with the
// inverted sense, a set bit answering "N". Bits 4-0 are not edited.
#include <array>
#include <cstdint>
#include <string>

#include "builder/core/fields/field_checks.h"
#include "builder/core/fields/field_text.h"
#include "builder/core/fields/form_field.h"
#include "builder/core/image/config_image.h"

namespace builder::core {

// The form's three answers, "Y" or "N".
struct SpecialOptionEntry {
    std::string bus_master_by_add_on;  // bit 7
    std::string rdfifo_enables_bpclk;  // bit 6
    std::string wrfifo_enables_bpclk;  // bit 5
    bool operator==(const SpecialOptionEntry&) const = default;
};

using OptionField = FormField<SpecialOptionEntry>;

namespace option_rows {

using E = SpecialOptionEntry;

template <std::string E::*text, std::uint8_t bit>
void fill_answer(E& e, const ConfigImage& i) {
    e.*text = yes_no_text((i.options & bit) == 0);
}
template <std::string E::*text, std::uint8_t bit>
void store_answer(ConfigImage& i, const E& e) {
    i.options = static_cast<std::uint8_t>(is_no(e.*text) ? i.options | bit : i.options & ~bit);
}
template <std::uint8_t bit>
std::uint32_t answer_value(const ConfigImage& i) {
    return (i.options & bit) == 0 ? 1 : 0;
}
template <std::string E::*text, std::uint8_t bit>
constexpr OptionField option_field(std::string_view name, std::string_view question) {
    return {.name = name, .mask = "Y", .upper = true, .text = text, .check = text_check<E, check_yes_no>,
            .refusal = check_message::yes_no, .fill = fill_answer<text, bit>, .store = store_answer<text, bit>,
            .value = answer_value<bit>, .question = question};
}

}  // namespace option_rows

// In form order.
inline constexpr std::array<OptionField, 3> option_fields = [] {
    using namespace option_rows;
    return std::array<OptionField, 3>{{
        option_field<&E::bus_master_by_add_on, option_bus_master_by_add_on>("bus_master_by_add_on",
                                                                             "Bus Master Controlled by Add-on?"),
        option_field<&E::rdfifo_enables_bpclk, option_rdfifo_enables_bpclk>("rdfifo_enables_bpclk",
                                                                             "RDFIFO pin as enable to BPCLK control?"),
        option_field<&E::wrfifo_enables_bpclk, option_wrfifo_enables_bpclk>("wrfifo_enables_bpclk",
                                                                             "WRFIFO pin as enable to BPCLK control?"),
    }};
}();

// The answers the options byte gives.
SpecialOptionEntry special_option_entry(std::uint8_t options);
// Each bit set when its answer is "N"; bits 4-0 kept.
std::uint8_t store_special_options(std::uint8_t options, const SpecialOptionEntry& entry);

}  // namespace builder::core
