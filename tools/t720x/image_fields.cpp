#include "tools/t720x/image_fields.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>

#include "builder/core/checks/edited_values.h"
#include "builder/core/checks/field_checks.h"
#include "builder/core/image/base_address.h"
#include "builder/core/image/value_tables.h"

namespace t720x {

namespace {

using namespace builder::core;

using Check = std::optional<std::string>;

std::string hex_text(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string lower(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Json table_value(std::uint32_t value, const char* name) {
    return Json{{"value", value}, {"name", name ? Json(trimmed(name)) : Json(nullptr)}};
}

// The table name of a code, or nothing for one the table does not hold
// (the lookups give the first entry then, which would name the wrong value).
template <typename Codes, typename Names>
const char* name_in(const Codes& codes, const Names& names, std::uint32_t value) {
    const auto found = std::find(codes.begin(), codes.end(), value);
    return found == codes.end() ? nullptr : names[static_cast<std::size_t>(found - codes.begin())];
}

const char* class_name(std::uint8_t code) { return name_in(class_codes, class_names, code); }

const char* subclass_name(const ConfigImage& image) {
    const auto found = std::find(class_codes.begin(), class_codes.end(), image.base_class);
    if (found == class_codes.end()) return nullptr;
    const auto idx = static_cast<std::size_t>(found - class_codes.begin());
    const auto& codes = subclass_codes[idx];
    const int count = subclass_count(static_cast<int>(idx));
    const auto code = std::find(codes.begin(), codes.begin() + count, image.subclass);
    return code == codes.begin() + count ? nullptr : subclass_names[idx][static_cast<std::size_t>(code - codes.begin())];
}

const char* pin_name(std::uint8_t pin) { return pin < int_pin_count ? int_pin_names[pin] : nullptr; }

const char* rom_name(std::uint32_t value) { return name_in(rom_sizes, rom_size_names, value); }

// A hexadecimal value as the form's field takes it: at most `digits`
// digits (a "0x" in front is allowed), then the field's own check.
Check hex_value(std::string_view text, int digits, std::uint32_t& value,
                const std::function<Check(std::string_view)>& check = {}) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    const auto scanned = scan_hex(text);
    if (text.empty() || !scanned || is_blank(text)) return std::string(check_message::not_hexadecimal);
    if (text.size() > static_cast<std::size_t>(digits)) {
        return "more than " + std::to_string(digits) + " hexadecimal digits";
    }
    if (check) {
        if (Check refused = check(text)) return refused;
    }
    value = *scanned;
    return std::nullopt;
}

// A yes/no answer: Y, N, yes or no in any case; anything else gets the
// form's message.
Check yes_no_value(std::string_view text, bool& yes) {
    const std::string t = lower(text);
    if (t != "y" && t != "n" && t != "yes" && t != "no") return std::string(check_message::yes_no);
    if (Check refused = check_yes_no(text)) return refused;
    yes = is_yes(text);
    return std::nullopt;
}

std::string yes_no(bool yes) { return yes ? "Y" : "N"; }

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

std::uint64_t mem_size_bytes(int index) { return std::uint64_t{16} << index; }
std::uint64_t io_size_bytes(int index) { return std::uint64_t{4} << index; }

// The table entry of a size; nothing for a size the table does not have.
std::optional<int> size_index(std::uint64_t bytes, int count, std::uint64_t (*size_of)(int)) {
    for (int i = 0; i < count; ++i) {
        if (size_of(i) == bytes) return i;
    }
    return std::nullopt;
}

constexpr int width_bits[] = {32, 16, 8, 0};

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
        const int i = mem_size_index(v);
        const bool matches = (v & 0x3FFFFFF0u) == (mem_size_masks[static_cast<std::size_t>(i)] & 0x3FFFFFF0u);
        view.size = matches ? mem_size_bytes(i) : 0;
        view.size_name = matches ? mem_size_names[static_cast<std::size_t>(i)] : nullptr;
        view.below_1mb = (v & base_address_below_1mb) != 0;
        view.prefetchable = (v & base_address_prefetchable) != 0;
    } else if (view.type == BaseAddressType::io) {
        const int i = io_size_index(v);
        const bool matches = (v & 0x3FFFFFFCu) == (io_size_masks[static_cast<std::size_t>(i)] & 0x3FFFFFFCu);
        view.size = matches ? io_size_bytes(i) : 0;
        view.size_name = matches ? io_size_names[static_cast<std::size_t>(i)] : nullptr;
    }
    return view;
}

// The setting `barN=` takes for what the base address holds.
std::string bar_setting(int n, const BaseAddressView& view) {
    if (view.type == BaseAddressType::disabled) return "disabled";
    std::string s = view.type == BaseAddressType::io ? "io" : "memory";
    if (n != 0) s += ":" + (view.size_name ? size_text(view.size) : std::string("?"));
    if (view.below_1mb) s += ":below1mb";
    if (view.prefetchable) s += ":prefetch";
    if (n != 0 && width_bits[view.width_index] != 0) s += ":" + std::to_string(width_bits[view.width_index]);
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

// memory:SIZE[:below1mb][:prefetch][:8|16|32], io:SIZE[:8|16|32] or
// disabled, into the value the base address editor would build from the
// same choices. Base address 0 is 64 bytes, never disabled, and has neither
// prefetch nor width.
Check bar_value(int n, std::string_view text, std::uint32_t& stored) {
    std::vector<std::string> parts;
    std::string t = lower(text);
    for (std::size_t at = 0;;) {
        const std::size_t colon = t.find(':', at);
        parts.push_back(t.substr(at, colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
    }
    BaseAddressChoice choice;
    const std::string& kind = parts[0];
    if (kind == "disabled" && parts.size() == 1) {
        if (n == 0) return std::string("bar0 holds the operation registers and cannot be disabled");
        stored = base_address_value(choice);
        return std::nullopt;
    }
    if (kind != "memory" && kind != "io") {
        return "\"" + std::string(text) + "\" is not memory:SIZE[:below1mb][:prefetch][:WIDTH], io:SIZE[:WIDTH] or disabled";
    }
    const bool io = kind == "io";
    choice.type = io ? BaseAddressType::io : BaseAddressType::memory;
    std::size_t next = 1;
    std::uint64_t size = 64;
    if (parts.size() > 1 && !parts[1].empty() && std::isdigit(static_cast<unsigned char>(parts[1][0]))) {
        const auto given = size_value(parts[1]);
        if (!given) return "\"" + parts[1] + "\" is not a size (a number of bytes, with K, M or G)";
        size = *given;
        next = 2;
    } else if (n != 0) {
        return "a size is needed, as in " + kind + ":4K";
    }
    if (n == 0 && size != 64) return std::string("bar0 holds the operation registers and is always 64 bytes");
    const auto index = io ? size_index(size, io_size_count, io_size_bytes)
                          : size_index(size, mem_size_count, mem_size_bytes);
    if (!index) return std::string(io ? check_message::io_size : check_message::mem_size);
    (io ? choice.io_size_index : choice.mem_size_index) = *index;
    choice.width_index = 3;
    bool width_given = false;
    for (; next < parts.size(); ++next) {
        const std::string& p = parts[next];
        if (!p.empty() && std::isdigit(static_cast<unsigned char>(p[0]))) {
            if (n == 0) return std::string("bar0 has no pass-through width");
            if (width_given) return std::string("the width is given twice");
            // The digit the form's width field would take for these bits.
            std::string digit = "?";
            for (int k = 0; k < 3; ++k) {
                if (p == std::to_string(width_bits[k])) digit = std::to_string(k);
            }
            const auto width = choose_width(digit);
            if (!width) return width.error();
            choice.width_index = *width;
            width_given = true;
        } else if (p == "below1mb" && !io) {
            choice.below_1mb = true;
        } else if (p == "prefetch" && !io && n != 0) {
            choice.prefetchable = true;
        } else {
            return "\"" + p + "\" is no setting of " + (n == 0 ? "bar0" : kind) + " base addresses";
        }
    }
    if (n == 0) choice.mem_size_index = 2;  // 64 bytes, as the editor fixes it
    if (n == 0 && io) choice.io_size_index = 4;
    stored = stored_base_address(n, base_address_value(choice));
    return std::nullopt;
}

// One field: how it is shown, how it goes into JSON, how a value is set.
struct Field {
    std::string name;
    std::function<FieldLine(const ConfigImage&)> line;
    std::function<void(const ConfigImage&, Json&)> json;
    std::function<Check(ConfigImage&, std::string_view)> set;
};

// A field of any value of its width, typed in hexadecimal.
template <typename T>
Field hex_field(const char* name, T ConfigImage::*member, Check (*check)(std::string_view) = nullptr) {
    constexpr int digits = 2 * sizeof(T);
    return {name, [=](const ConfigImage& i) { return FieldLine{name, hex_text(i.*member, digits), ""}; },
            [=](const ConfigImage& i, Json& j) { j[name] = i.*member; },
            [=](ConfigImage& i, std::string_view text) -> Check {
                std::uint32_t value = 0;
                if (Check refused = check ? hex_value(text, digits, value, check) : hex_value(text, digits, value)) {
                    return refused;
                }
                i.*member = static_cast<T>(value);
                return std::nullopt;
            }};
}

std::string meaning(const char* name) { return name ? trimmed(name) : std::string("(in no table)"); }

// A field whose values a table names: shown with the name, set through
// the form's own choice from the table.
using Choose = std::function<posix::Result<int>(ConfigImage&, std::string_view)>;
using Store = std::function<void(ConfigImage&, int)>;
Field table_field(const char* name, int digits, std::uint32_t (*value)(const ConfigImage&),
                  const char* (*name_of)(const ConfigImage&), Choose choose, Store store) {
    auto text = [=](const ConfigImage& i) {
        return digits == 0 ? std::to_string(value(i)) : hex_text(value(i), digits);
    };
    return {name, [=](const ConfigImage& i) { return FieldLine{name, text(i), meaning(name_of(i))}; },
            [=](const ConfigImage& i, Json& j) { j[name] = table_value(value(i), name_of(i)); },
            [=](ConfigImage& i, std::string_view typed) -> Check {
                std::uint32_t unused = 0;
                if (digits != 0) {
                    if (Check refused = hex_value(typed, digits, unused)) return refused;
                }
                const auto chosen = choose(i, typed);
                if (!chosen) return chosen.error();
                store(i, *chosen);
                return std::nullopt;
            }};
}

// A yes/no question on one bit; `yes_when_set` tells which way round.
Field bit_field(const char* name, std::uint8_t ConfigImage::*byte, std::uint8_t bit, bool yes_when_set,
                const char* question = "") {
    auto yes = [=](const ConfigImage& i) { return ((i.*byte & bit) != 0) == yes_when_set; };
    return {name, [=](const ConfigImage& i) { return FieldLine{name, yes_no(yes(i)), question}; },
            [=](const ConfigImage& i, Json& j) { j[name] = yes(i); },
            [=](ConfigImage& i, std::string_view text) -> Check {
                bool answer = false;
                if (Check refused = yes_no_value(text, answer)) return refused;
                const bool set = answer == yes_when_set;
                i.*byte = static_cast<std::uint8_t>(set ? i.*byte | bit : i.*byte & ~bit);
                return std::nullopt;
            }};
}

std::vector<Field> make_fields() {
    std::vector<Field> f;
    f.push_back(hex_field("vendor_id", &ConfigImage::vendor_id, check_vendor_id));
    f.push_back(hex_field("device_id", &ConfigImage::device_id));
    f.push_back(hex_field("revision_id", &ConfigImage::revision_id));
    f.push_back(table_field(
        "base_class", 2, [](const ConfigImage& i) -> std::uint32_t { return i.base_class; },
        [](const ConfigImage& i) { return class_name(i.base_class); },
        [](ConfigImage& i, std::string_view text) { return choose_class(text, class_index(i.base_class)); },
        [](ConfigImage& i, int chosen) {
            // Another class starts from its first sub-class, as the form
            // resets it; the same class keeps its own.
            if (chosen != class_index(i.base_class)) i.subclass = subclass_codes[static_cast<std::size_t>(chosen)][0];
            i.base_class = class_codes[static_cast<std::size_t>(chosen)];
        }));
    f.push_back(table_field(
        "subclass", 2, [](const ConfigImage& i) -> std::uint32_t { return i.subclass; }, subclass_name,
        [](ConfigImage& i, std::string_view text) {
            const int class_idx = class_index(i.base_class);
            return choose_subclass(text, class_idx, subclass_index(class_idx, i.subclass));
        },
        [](ConfigImage& i, int chosen) {
            i.subclass = subclass_codes[static_cast<std::size_t>(class_index(i.base_class))][static_cast<std::size_t>(chosen)];
        }));
    f.push_back(hex_field("prog_if", &ConfigImage::prog_if));
    f.push_back(hex_field("latency_timer", &ConfigImage::latency_timer, check_latency));
    f.push_back(bit_field("multi_function", &ConfigImage::header_type, header_multi_function, true));
    f.push_back(bit_field("bist_capable", &ConfigImage::bist, bist_capable, true));
    f.push_back(hex_field("interrupt_line", &ConfigImage::interrupt_line));
    f.push_back(table_field(
        "interrupt_pin", 0, [](const ConfigImage& i) -> std::uint32_t { return i.interrupt_pin; },
        [](const ConfigImage& i) { return pin_name(i.interrupt_pin); },
        [](ConfigImage& i, std::string_view text) -> posix::Result<int> {
            // The form's field holds one decimal digit.
            if (text.size() != 1 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
                return posix::failure(std::string(check_message::int_pin));
            }
            return choose_int_pin(text, i.interrupt_pin);
        },
        [](ConfigImage& i, int pin) { i.interrupt_pin = static_cast<std::uint8_t>(pin); }));
    f.push_back(hex_field("min_grant", &ConfigImage::min_grant));
    f.push_back(hex_field("max_latency", &ConfigImage::max_latency));
    f.push_back(table_field(
        "expansion_rom", 8, [](const ConfigImage& i) { return i.expansion_rom; },
        [](const ConfigImage& i) { return rom_name(i.expansion_rom); },
        [](ConfigImage& i, std::string_view text) { return choose_rom_size(text, rom_index(i.expansion_rom)); },
        [](ConfigImage& i, int chosen) { i.expansion_rom = rom_sizes[static_cast<std::size_t>(chosen)]; }));
    // The special options: a set bit answers "N".
    f.push_back(bit_field("bus_master_by_add_on", &ConfigImage::options, option_bus_master_by_add_on, false,
                          "Bus Master Controlled by Add-on?"));
    f.push_back(bit_field("rdfifo_enables_bpclk", &ConfigImage::options, option_rdfifo_enables_bpclk, false,
                          "RDFIFO pin as enable to BPCLK control?"));
    f.push_back(bit_field("wrfifo_enables_bpclk", &ConfigImage::options, option_wrfifo_enables_bpclk, false,
                          "WRFIFO pin as enable to BPCLK control?"));
    for (int n = 0; n < base_address_count; ++n) {
        const std::string name = "bar" + std::to_string(n);
        const auto at = static_cast<std::size_t>(n);
        f.push_back({name,
                     [=](const ConfigImage& i) {
                         const BaseAddressView view = view_of(n, i.base_address[at]);
                         return FieldLine{name, bar_setting(n, view), bar_meaning(n, view)};
                     },
                     [=](const ConfigImage& i, Json& j) {
                         const BaseAddressView view = view_of(n, i.base_address[at]);
                         Json b = {{"value", i.base_address[at]}, {"setting", bar_setting(n, view)}};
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
                         j[name] = b;
                     },
                     [=](ConfigImage& i, std::string_view text) -> Check {
                         std::uint32_t stored = 0;
                         if (Check refused = bar_value(n, text, stored)) return refused;
                         i.base_address[at] = stored;
                         return std::nullopt;
                     }});
    }
    return f;
}

const std::vector<Field>& fields() {
    static const std::vector<Field> all = make_fields();
    return all;
}

}  // namespace

std::string trimmed(const char* name) {
    std::string s(name);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::vector<FieldLine> image_lines(const ConfigImage& image) {
    std::vector<FieldLine> lines;
    for (const Field& f : fields()) lines.push_back(f.line(image));
    return lines;
}

Json image_json(const ConfigImage& image) {
    Json j = Json::object();
    for (const Field& f : fields()) f.json(image, j);
    j["options"] = image.options;
    j["header_type"] = image.header_type;
    j["bist"] = image.bist;
    std::string bytes;
    for (const std::uint8_t b : image_bytes(image)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned>(b));
        bytes += two;
    }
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

std::vector<std::string> field_names() {
    std::vector<std::string> names;
    for (const Field& f : fields()) names.push_back(f.name);
    return names;
}

posix::Result<ConfigImage> apply_settings(ConfigImage image, const std::vector<std::string>& settings) {
    std::map<std::size_t, std::string> by_place;
    for (const std::string& s : settings) {
        const std::size_t eq = s.find('=');
        if (eq == std::string::npos) return posix::failure("\"" + s + "\" is not NAME=VALUE");
        const std::string name = lower(s.substr(0, eq));
        const auto found = std::find_if(fields().begin(), fields().end(), [&](const Field& f) { return f.name == name; });
        if (found == fields().end()) {
            std::string known;
            for (const Field& f : fields()) known += " " + f.name;
            return posix::failure("no field \"" + s.substr(0, eq) + "\"; the fields are:" + known);
        }
        const auto place = static_cast<std::size_t>(found - fields().begin());
        if (by_place.count(place)) return posix::failure(name + ": given twice");
        by_place[place] = s.substr(eq + 1);
    }
    for (const auto& [place, value] : by_place) {
        const Field& f = fields()[place];
        if (value.empty()) return posix::failure(f.name + ": no value");
        if (Check refused = f.set(image, value)) return posix::failure(f.name + ": " + *refused);
    }
    return image;
}

}  // namespace t720x
