/*
 * Converts between the options byte and the form's answers by running the option_fields rows over
 * a scratch ConfigImage.
 */
#include "builder/core/fields/option_fields.h"

namespace builder::core {

SpecialOptionEntry special_option_entry(std::uint8_t options) {
    ConfigImage image;
    image.options = options;
    SpecialOptionEntry entry;
    for (const OptionField& field : option_fields) field.fill(entry, image);
    return entry;
}

std::uint8_t store_special_options(std::uint8_t options, const SpecialOptionEntry& entry) {
    ConfigImage image;
    // Each row sets or clears just its own bit, so the image must start from the old byte to keep
    // the others.
    image.options = options;
    for (const OptionField& field : option_fields) field.store(image, entry);
    return image.options;
}

}  // namespace builder::core
