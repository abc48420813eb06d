#pragma once
// Reading a description's objects by the rows of their schema: the
// unknown keys, the value of each row's kind, and the message naming
// where a value sits when it is wrong.
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "machine/sim/description/description_stream.h"
#include "machine/sim/description_schema.h"
#include "posix/shown_text.h"

namespace machine::sim::schema {

// Thrown inside the reader only; parse_description turns it into a message.
struct Problem {
    std::string text;
};

[[noreturn]] void fail(const std::string& where, const std::string& what);

// A whole number as the format takes it (a JSON integer, a whole number
// written 1e3 or 2.0, or "0x" and hexadecimal digits), at most `max`.
// `where` is only made into text for a message.
std::uint64_t number(const nlohmann::json& value, const std::string& where, const char* key, std::uint64_t max);

// A text given in the JSON, quoted, cut and with its control characters
// escaped, so that it can neither break the one-line message nor reach
// the terminal.
using posix::quoted_for_message;

// Every key of `object` must be one of the rows'.
template <typename Record>
void only_fields(const nlohmann::json& object, const std::string& where, std::span<const Field<Record>> fields) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        bool known = false;
        for (const Field<Record>& f : fields) known = known || key == f.json;
        if (!known) fail(where, "unknown key " + quoted_for_message(key));
    }
}

template <typename Record>
void read_field(const nlohmann::json& value, const Field<Record>& f, const std::string& where, Record& out) {
    switch (f.kind) {
    case FieldKind::flag:
        if (!value.is_boolean()) fail(where + "." + f.json, "must be true or false");
        f.set(out, value.get<bool>());
        return;
    case FieldKind::number: f.set(out, number(value, where, f.json, f.max)); return;
    case FieldKind::numbers: {
        const std::string at = where + "." + f.json;
        if (!value.is_array()) fail(at, "must be a list");
        std::set<std::uint32_t>& into = out.*f.list;
        into.clear();
        for (const nlohmann::json& v : value) {
            const std::uint64_t n = number(v, at, nullptr, f.max);
            if (n < f.min) fail(at, f.below_min);
            into.insert(static_cast<std::uint32_t>(n));
        }
        return;
    }
    case FieldKind::choice: {
        if (!value.is_string()) fail(where + "." + f.json, "must be a text");
        const std::string& name = value.get_ref<const std::string&>();
        for (const Choice& c : f.choices) {
            if (name == c.name) {
                f.set(out, c.value);
                return;
            }
        }
        fail(where + "." + f.json, "must be " + choices_text(f.choices));
    }
    case FieldKind::special: f.read(value, where, out); return;
    }
}

// The rows in their order, each from its key when the object has it.
template <typename Record, typename Object>
void read_fields(const Object& object, const std::string& where, std::span<const Field<Record>> fields,
                 Record& out) {
    for (const Field<Record>& f : fields) {
        if (!object.contains(f.json)) {
            if (f.missing != nullptr) fail(where, f.missing);
            continue;
        }
        read_field(object.at(f.json), f, where, out);
    }
}

// An object of the rows alone.
template <typename Record>
void read_object(const nlohmann::json& object, const std::string& where, std::span<const Field<Record>> fields,
                 Record& out) {
    if (!object.is_object()) fail(where, "must be an object");
    only_fields(object, where, fields);
    read_fields(object, where, fields, out);
}

// One element of the devices list, added to `out` by its kind.
void read_device(const JsonMembers& members, const std::string& where, MachineDescription& out);

}  // namespace machine::sim::schema
