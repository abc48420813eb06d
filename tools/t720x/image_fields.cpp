#include "tools/t720x/image_fields.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>

#include "builder/core/fields/base_address_fields.h"
#include "builder/core/fields/field_checks.h"
#include "builder/core/fields/field_text.h"
#include "builder/core/fields/option_fields.h"
#include "builder/core/fields/register_fields.h"
#include "builder/core/image/base_address.h"
#include "builder/core/image/value_tables.h"

namespace t720x {

namespace {

using namespace builder::core;

using Check = std::optional<std::string>;

std::string lower(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Json table_value(std::uint32_t value, const char* name) {
    return Json{{"value", value}, {"name", name ? Json(trimmed(name)) : Json(nullptr)}};
}

// The fields that are one value of the image, each read and set through its
// form's row: the configuration register form's, then the special options'.

template <typename Entry>
FieldLine field_line(const FormField<Entry>& f, const ConfigImage& image) {
    const std::uint32_t value = f.value(image);
    std::string text;
    if (is_hex_mask(f.mask)) {
        text = hex_digits(value, static_cast<int>(mask_width(f.mask)));
    } else if (f.mask == "Y") {
        text = yes_no_text(value != 0);
    } else {
        text = std::to_string(value);
    }
    std::string meaning(f.question);
    if (f.value_name) {
        const char* name = f.value_name(image);
        meaning = name ? trimmed(name) : std::string("(in no table)");
    }
    return {std::string(f.name), text, meaning};
}

template <typename Entry>
void field_json(const FormField<Entry>& f, const ConfigImage& image, Json& j) {
    const std::string name(f.name);
    if (name.ends_with("_id")) {
        j[name] = hex_id(f.value(image), static_cast<int>(mask_width(f.mask)));
    } else if (f.value_name) {
        j[name] = table_value(f.value(image), f.value_name(image));
    } else if (f.mask == "Y") {
        j[name] = f.value(image) != 0;
    } else {
        j[name] = f.value(image);
    }
}

// A value as the command line gives it, made the text the form's field
// would hold: a hexadecimal value may have "0x" in front, an answer may be
// "yes" or "no". A text with no digit or letter in it is refused here,
// though a form takes it as leaving the field's value as it was: on the
// command line it would set nothing.
template <typename Entry>
posix::Result<std::string> field_text(const FormField<Entry>& f, std::string_view value) {
    std::string text(value);
    if (is_hex_mask(f.mask) && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    if (f.mask == "Y" && (lower(text) == "yes" || lower(text) == "no")) text = text.substr(0, 1);
    const bool holds_value =
        std::any_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (!holds_value) {
        return posix::failure(std::string(is_hex_mask(f.mask) ? check_message::not_hexadecimal : f.refusal));
    }
    return text;
}

using Given = std::map<std::string, std::string, std::less<>>;

// Sets the given fields of one form: each text entered into its field in
// form order, as the form takes it, then stored. A field is stored when it
// was given, or when a check of another changed it (another base class
// resets the sub-class); the rest of the image stays as it is, even where a
// form would put a value in no table back to the table's first.
template <typename Entry, std::size_t count>
Check set_fields(const std::array<FormField<Entry>, count>& rows, Entry entry, const Given& given,
                 ConfigImage& image) {
    const Entry before = entry;
    std::array<bool, count> named{};
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = given.find(rows[i].name);
        if (found == given.end()) continue;
        named[i] = true;
        if (found->second.empty()) return std::string(rows[i].name) + ": no value";
        const auto text = field_text(rows[i], found->second);
        if (!text) return std::string(rows[i].name) + ": " + text.error();
        if (Check refused = enter_field(rows[i], entry, *text)) return std::string(rows[i].name) + ": " + *refused;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (named[i] || field_changed(rows[i], before, entry)) rows[i].store(image, entry);
    }
    return std::nullopt;
}

// Sizes as `barN=` takes and shows them: a number of bytes, with K, M or G
// for the binary units.
std::string size_text(std::uint64_t bytes) {
    static constexpr const char* units[] = {"", "K", "M", "G"};
    int unit = 0;
    while (unit < 3 && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + units[unit];
}

// Base address n as the editor reads it.
struct BaseAddressView {
    BaseAddressType type;
    std::uint64_t size = 0;
    const char* size_name = nullptr;
    int width_index = 3;
    bool below_1mb = false;
    bool prefetchable = false;
};

BaseAddressView view_of(int n, std::uint32_t stored) {
    const std::uint32_t v = read_base_address(n, stored);
    BaseAddressView view{base_address_type(n, v)};
    view.width_index = width_index(v);
    if (view.type == BaseAddressType::memory) {
        if (const auto i = find_mem_size(v)) {
            view.size = region_size(mem_size_masks[static_cast<std::size_t>(*i)]);
            view.size_name = mem_size_names[static_cast<std::size_t>(*i)];
        }
        view.below_1mb = (v & base_address_below_1mb) != 0;
        view.prefetchable = (v & base_address_prefetchable) != 0;
    } else if (view.type == BaseAddressType::io) {
        if (const auto i = find_io_size(v)) {
            view.size = region_size(io_size_masks[static_cast<std::size_t>(*i)]);
            view.size_name = io_size_names[static_cast<std::size_t>(*i)];
        }
    }
    return view;
}

int bits_of(const BaseAddressView& view) { return width_bits[static_cast<std::size_t>(view.width_index)]; }

// The setting `barN=` takes for what the base address holds.
std::string bar_setting(int n, const BaseAddressView& view) {
    if (view.type == BaseAddressType::disabled) return "disabled";
    std::string s = view.type == BaseAddressType::io ? "io" : "memory";
    if (n != 0) s += ":" + (view.size_name ? size_text(view.size) : std::string("?"));
    if (view.below_1mb) s += ":below1mb";
    if (view.prefetchable) s += ":prefetch";
    if (n != 0 && bits_of(view) != 0) s += ":" + std::to_string(bits_of(view));
    return s;
}

std::string bar_meaning(int n, const BaseAddressView& view) {
    if (view.type == BaseAddressType::disabled) return "Disabled";
    std::string s = view.type == BaseAddressType::io ? "I/O " : "Memory ";
    s += view.size_name ? trimmed(view.size_name) : std::string("size in no table");
    if (n != 0) s += ", " + trimmed(width_names[static_cast<std::size_t>(view.width_index)]);
    if (view.type == BaseAddressType::memory) {
        s += view.below_1mb ? ", Below 1MB" : ", Anywhere";
        s += view.prefetchable ? ", Prefetchable" : "";
    }
    return s;
}

Json bar_json(int n, std::uint32_t stored) {
    const BaseAddressView view = view_of(n, stored);
    Json b = {{"value", stored}, {"setting", bar_setting(n, view)}};
    b["type"] = view.type == BaseAddressType::disabled ? "disabled"
                : view.type == BaseAddressType::io     ? "io"
                                                       : "memory";
    if (view.type != BaseAddressType::disabled) {
        b["size"] = view.size_name ? Json(view.size) : Json(nullptr);
        b["size_name"] = view.size_name ? Json(trimmed(view.size_name)) : Json(nullptr);
        b["width"] = trimmed(width_names[static_cast<std::size_t>(view.width_index)]);
    }
    if (view.type == BaseAddressType::memory) {
        b["below_1mb"] = view.below_1mb;
        b["prefetchable"] = view.prefetchable;
    }
    return b;
}

// The size part of a `barN=` setting as the text the form's size field
// would hold: the size mask itself after "0x", as the form takes it, or a
// number of bytes, which types the mask of that size from the type's table.
struct SizePart {
    bool is_size = false;        // false: no size at all
    std::optional<std::string> text;  // nothing: a size in no table
};

SizePart size_part(std::string_view part, bool io) {
    if (part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        return {true, std::string(part.substr(2))};
    }
    const auto bytes = size_value(part);
    if (!bytes) return {};
    const std::uint32_t* masks = io ? io_size_masks.data() : mem_size_masks.data();
    const int count = io ? io_size_count : mem_size_count;
    for (int i = 0; i < count; ++i) {
        if (region_size(masks[i]) == *bytes) return {true, eight_hex_digits(masks[i])};
    }
    return {true, std::nullopt};
}

// memory:SIZE[:below1mb][:prefetch][:8|16|32], io:SIZE[:8|16|32] or
// disabled: the editor's form filled with the same choices, from a new
// base address of the type (1 GB, anywhere, not prefetchable, no
// pass-through), each part entered into its field with the field's check,
// and the value built and kept as the editor builds and keeps it.
Check bar_value(int n, std::string_view text, std::uint32_t& stored) {
    std::vector<std::string> parts;
    std::string t = lower(text);
    for (std::size_t at = 0;;) {
        const std::size_t colon = t.find(':', at);
        parts.push_back(t.substr(at, colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    const std::string& kind = parts[0];
    if (kind == "disabled" && parts.size() == 1) {
        if (n == 0) return std::string("bar0 holds the operation registers and cannot be disabled");
        stored = 0;
        return std::nullopt;
    }
    if (kind != "memory" && kind != "io") {
        return "\"" + std::string(text) + "\" is not memory:SIZE[:below1mb][:prefetch][:WIDTH], io:SIZE[:WIDTH] or disabled";
    }
    const bool io = kind == "io";
    BaseAddressEntry entry = base_address_entry(n, io ? BaseAddressType::io : BaseAddressType::memory, 0);
    const BaseAddressRow size_row = io ? BaseAddressRow::io_size : BaseAddressRow::memory_size;
    std::size_t next = 1;
    if (parts.size() > 1 && !parts[1].empty() && std::isdigit(static_cast<unsigned char>(parts[1][0]))) {
        const SizePart size = size_part(parts[1], io);
        if (!size.is_size) return "\"" + parts[1] + "\" is not a size (a number of bytes, with K, M or G)";
        next = 2;
        if (!form_has_field(entry, size_row)) {
            // Base address 0's one size, as the form shows it fixed.
            if (!size.text || lower(*size.text) != lower(entry.size_text)) {
                return std::string("bar0 holds the operation registers and is always 64 bytes");
            }
        } else if (!size.text) {
            return std::string(io ? check_message::io_size : check_message::mem_size);
        } else if (Check refused = enter_field(base_address_field(size_row), entry, *size.text)) {
            return refused;
        }
    } else if (form_has_field(entry, size_row)) {
        return "a size is needed, as in " + kind + ":4K";
    }
    bool width_given = false;
    for (; next < parts.size(); ++next) {
        const std::string& p = parts[next];
        std::optional<BaseAddressRow> row;
        std::string typed;
        if (!p.empty() && std::isdigit(static_cast<unsigned char>(p[0]))) {
            if (!form_has_field(entry, BaseAddressRow::width)) return std::string("bar0 has no pass-through width");
            if (width_given) return std::string("the width is given twice");
            width_given = true;
            // The digit the form's width field would take for these bits;
            // no pass-through is the width left out.
            typed = "?";
            for (int k = 0; k < width_count; ++k) {
                if (width_bits[static_cast<std::size_t>(k)] != 0 && p == std::to_string(width_bits[static_cast<std::size_t>(k)])) {
                    typed = std::to_string(k);
                }
            }
            row = BaseAddressRow::width;
        } else if (p == "below1mb") {
            row = BaseAddressRow::location, typed = "1";
        } else if (p == "prefetch") {
            row = BaseAddressRow::prefetchable, typed = "Y";
        }
        if (!row || !form_has_field(entry, *row)) {
            return "\"" + p + "\" is no setting of " + (n == 0 ? "bar0" : kind) + " base addresses";
        }
        if (Check refused = enter_field(base_address_field(*row), entry, typed)) return refused;
    }
    stored = stored_base_address(n, base_address_value(entry));
    return std::nullopt;
}

std::string bar_name(int n) { return "bar" + std::to_string(n); }

}  // namespace

std::string trimmed(const char* name) {
    std::string s(name);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::vector<FieldLine> image_lines(const ConfigImage& image) {
    std::vector<FieldLine> lines;
    for (const auto& f : register_fields) lines.push_back(field_line(f, image));
    for (const auto& f : option_fields) lines.push_back(field_line(f, image));
    for (int n = 0; n < base_address_count; ++n) {
        const BaseAddressView view = view_of(n, image.base_address[static_cast<std::size_t>(n)]);
        lines.push_back({bar_name(n), bar_setting(n, view), bar_meaning(n, view)});
    }
    return lines;
}

Json hex_id(std::uint32_t value, int digits) { return hex_digits(value, digits); }

void class_json(std::uint8_t base_class, std::uint8_t subclass, Json& j) {
    ConfigImage image = default_image;
    image.base_class = base_class;
    image.subclass = subclass;
    for (const auto& f : register_fields) {
        if (f.name == "base_class" || f.name == "subclass") field_json(f, image, j);
    }
}

Json image_json(const ConfigImage& image) {
    Json j = Json::object();
    for (const auto& f : register_fields) field_json(f, image, j);
    for (const auto& f : option_fields) field_json(f, image, j);
    for (int n = 0; n < base_address_count; ++n) j[bar_name(n)] = bar_json(n, image.base_address[static_cast<std::size_t>(n)]);
    j["options"] = image.options;
    j["header_type"] = image.header_type;
    j["bist"] = image.bist;
    std::string bytes;
    for (const std::uint8_t b : image_bytes(image)) bytes += hex_digits(b, 2, true);
    j["bytes"] = bytes;
    return j;
}

void show_image(std::ostream& out, const ConfigImage& image, const Json& source, const std::string& heading,
                bool json) {
    if (json) {
        Json j = source;
        j["image"] = image_json(image);
        out << j.dump(2) << "\n";
        return;
    }
    const std::vector<FieldLine> lines = image_lines(image);
    std::size_t name_width = 0, value_width = 0;
    for (const FieldLine& l : lines) {
        name_width = std::max(name_width, l.name.size());
        value_width = std::max(value_width, l.value.size());
    }
    out << heading << "\n";
    for (const FieldLine& l : lines) {
        std::string line = l.name + std::string(name_width + 2 - l.name.size(), ' ') + l.value;
        if (!l.meaning.empty()) line += std::string(value_width + 2 - l.value.size(), ' ') + l.meaning;
        out << line << "\n";
    }
}

std::optional<std::uint64_t> size_value(std::string_view text) {
    std::uint64_t multiplier = 1;
    std::string t = lower(text);
    if (!t.empty() && t.back() == 'b') t.pop_back();
    if (!t.empty()) {
        const char unit = t.back();
        if (unit == 'k') multiplier = 1024;
        if (unit == 'm') multiplier = 1024 * 1024;
        if (unit == 'g') multiplier = 1024 * 1024 * 1024;
        if (multiplier != 1) t.pop_back();
    }
    if (t.empty() || t.size() > 10 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoull(t) * multiplier;
}

std::vector<std::string> field_names() {
    std::vector<std::string> names;
    for (const auto& f : register_fields) names.emplace_back(f.name);
    for (const auto& f : option_fields) names.emplace_back(f.name);
    for (int n = 0; n < base_address_count; ++n) names.push_back(bar_name(n));
    return names;
}

posix::Result<ConfigImage> apply_settings(ConfigImage image, const std::vector<std::string>& settings) {
    const std::vector<std::string> names = field_names();
    Given given;
    for (const std::string& s : settings) {
        const std::size_t eq = s.find('=');
        if (eq == std::string::npos) return posix::failure("\"" + s + "\" is not NAME=VALUE");
        const std::string name = lower(s.substr(0, eq));
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            std::string known;
            for (const std::string& n : names) known += " " + n;
            return posix::failure("no field \"" + s.substr(0, eq) + "\"; the fields are:" + known);
        }
        if (given.count(name)) return posix::failure(name + ": given twice");
        given[name] = s.substr(eq + 1);
    }
    // In the forms' order whatever the order given, so that a base class
    // goes in before the sub-class checked against it.
    if (Check refused = set_fields(register_fields, other_register_entry(image), given, image)) {
        return posix::failure(*refused);
    }
    if (Check refused = set_fields(option_fields, special_option_entry(image.options), given, image)) {
        return posix::failure(*refused);
    }
    for (int n = 0; n < base_address_count; ++n) {
        const auto found = given.find(bar_name(n));
        if (found == given.end()) continue;
        if (found->second.empty()) return posix::failure(found->first + ": no value");
        std::uint32_t stored = 0;
        if (Check refused = bar_value(n, found->second, stored)) return posix::failure(found->first + ": " + *refused);
        image.base_address[static_cast<std::size_t>(n)] = stored;
    }
    return image;
}

}  // namespace t720x
