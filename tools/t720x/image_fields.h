#pragma once
// The configuration image field by field, under the names `image show`
// prints and `image set` takes: decoded into text lines or JSON with the
// names of the value tables, and changed from NAME=VALUE texts with the
// checks of promkit's editing forms.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "builder/core/image/config_image.h"
#include "posix/result.h"

namespace t720x {

using Json = nlohmann::ordered_json;

// One line per field: name, value as `image set` takes it, and the table
// name or question that goes with it, if any.
struct FieldLine {
    std::string name;
    std::string value;
    std::string meaning;
};
std::vector<FieldLine> image_lines(const builder::core::ConfigImage& image);

// The same as JSON: IDs as hexadecimal strings of their field's digits
// ("4B4C"), other numbers as numbers, yes/no answers as booleans, a value
// from a table as {"value": n, "name": text} (name null for a value that
// is in no table), every base address with its parts, and the 64 bytes.
Json image_json(const builder::core::ConfigImage& image);

// An ID in every JSON t720x gives: upper-case hexadecimal of `digits`
// digits, as the IDs are written everywhere else, where a number would be
// shown in decimal by every JSON tool.
Json hex_id(std::uint32_t value, int digits);

// A device's class codes as image_json gives them: "base_class" and
// "subclass", each with its value and its table name.
void class_json(std::uint8_t base_class, std::uint8_t subclass, Json& j);

// Applies NAME=VALUE texts to the image, in the order of the forms' fields
// whatever their order here (so a base class goes in before the sub-class
// checked against it). The first refusal comes back as "NAME: message",
// the message being the form's own where a form check refuses it.
posix::Result<builder::core::ConfigImage> apply_settings(builder::core::ConfigImage image,
                                                         const std::vector<std::string>& settings);

// The image as `image show` prints it: the heading, then one line per
// field with the values lined up; or, as JSON, `source` (what the image
// came from) with the image under "image".
void show_image(std::ostream& out, const builder::core::ConfigImage& image, const Json& source,
                const std::string& heading, bool json);

// A size as `barN=` and `image new --rom` take it: a number of bytes, with
// K, M or G for the binary units (and an optional B after them); nothing
// for a text that is no size.
std::optional<std::uint64_t> size_value(std::string_view text);

// Every name `image set` takes, in the forms' order.
std::vector<std::string> field_names();

// A table name without the blanks that pad it.
std::string trimmed(const char* name);

}  // namespace t720x
