/*
 * Turns a MachineDescription into JSON text by walking the rows of the schema, so the keys and
 * their order come from the tables. description_text starts at the top level's rows; a special row
 * hands over to a write function of its own, which may walk further rows in turn. ordered_json
 * keeps the members in the order they were put in. Apart from that, board_faults_text makes a
 * one-line summary of the faults that differ from their defaults.
 */
#include <cstdio>

#include <nlohmann/json.hpp>

#include "machine/sim/description.h"
#include "machine/sim/description_schema.h"
#include "posix/hex_text.h"

namespace machine::sim {

namespace {

using nlohmann::ordered_json;

// A number as descriptions write it: "0x1A2B".
std::string hex(std::uint64_t value, int digits) { return "0x" + posix::hex_text(value, digits); }

template <typename Record>
ordered_json field_json(const Field<Record>& f, const Record& r) {
    switch (f.kind) {
    case FieldKind::flag: return f.get(r) != 0;
    // JSON has no hexadecimal numbers, so a row with hex_digits is written as a quoted text such
    // as "0x1A2B"; number() reads both forms back.
    case FieldKind::number: return f.hex_digits > 0 ? ordered_json(hex(f.get(r), f.hex_digits)) : ordered_json(f.get(r));
    case FieldKind::numbers: return r.*f.list;
    case FieldKind::choice: {
        const char* name = choice_name(f.choices, f.get(r));
        // A value that no choice has is written as the first choice, so the file still holds a
        // name the reader accepts.
        return name != nullptr ? name : f.choices.front().name;
    }
    case FieldKind::special: return f.write(r);
    }
    return nullptr;
}

// Every row of the record, in the order of the rows; a flag that is
// written only when set is left out when it is not.
template <typename Record>
void put_fields(ordered_json& j, std::span<const Field<Record>> fields, const Record& r) {
    for (const Field<Record>& f : fields) {
        // The row is asked first, so get is called here only for rows that are written when set.
        if (f.written_when_set && f.get(r) == 0) continue;
        j[f.json] = field_json(f, r);
    }
}

template <typename Record, std::size_t N>
ordered_json object_json(const Field<Record> (&fields)[N], const Record& r) {
    // Made an object at once: if every row is left out, the result is {} and not null.
    ordered_json j = ordered_json::object();
    put_fields(j, std::span<const Field<Record>>(fields), r);
    return j;
}

// A device: its kind, where it sits, then the rows of its kind.
template <typename Record, std::size_t N>
ordered_json device_json(const char* kind, const Field<Record> (&fields)[N], const Record& r) {
    ordered_json j;
    j["kind"] = kind;
    put_fields(j, std::span<const Field<PciLocation>>(location_fields), r.location);
    put_fields(j, std::span<const Field<Record>>(fields), r);
    return j;
}

ordered_json bar_json(const BarDescription& bar) {
    // The first row has to be the BAR's type, here as in read_bar.
    const std::span<const Field<BarDescription>> fields(bar_fields);
    ordered_json j;
    // A BAR of type "none" has nothing more to say.
    put_fields(j, bar.type == BarDescription::Type::none ? fields.first(1) : fields, bar);
    return j;
}

}  // namespace

namespace schema {

ordered_json write_bios(const MachineDescription& d) { return object_json(bios_fields, d.bios); }

// Generic devices come first, then the boards. The description holds the two kinds in separate
// lists, so how they were mixed in a file that was read is not kept.
ordered_json write_devices(const MachineDescription& d) {
    ordered_json devices = ordered_json::array();
    for (const GenericDescription& g : d.generic) devices.push_back(device_json("generic", generic_fields, g));
    for (const BoardDescription& b : d.boards) devices.push_back(device_json("t720x", board_fields, b));
    return devices;
}

// Each part is held as two decimal digits in hexadecimal places, so %X prints them as they were
// read: 0x02 and 0x10 give "2.10". A level from the reader is at most 0x99 in each part, five
// characters in all.
ordered_json write_interface_level(const BiosDescription& b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X.%02X", b.level_major, b.level_minor);
    return buf;
}

ordered_json write_bios_faults(const BiosDescription& b) {
    ordered_json faults = ordered_json::array();
    for (const BiosFault& f : bios_faults) {
        // A fault is there when its flag equals `on`, not simply when the flag is true. Unlisted
        // faults are left out, as read_bios_faults refuses their names.
        if (f.listed && b.*(f.flag) == f.on) faults.push_back(f.name);
    }
    return faults;
}

ordered_json write_bars(const GenericDescription& d) {
    ordered_json bars = ordered_json::array();
    for (const BarDescription& bar : d.bars) bars.push_back(bar_json(bar));
    return bars;
}

ordered_json write_nvram(const BoardDescription& b) { return {{"part", b.part}, {"file", b.nvram_file.string()}}; }

ordered_json write_board_faults(const BoardDescription& b) { return object_json(board_fault_fields, b.faults); }

}  // namespace schema

// Entries are parted by spaces: a flag is its key alone, a list is key=1,2 and a choice is
// key=name. A `continue` inside the switch goes on with the next row, so the entry begun for this
// one is dropped.
std::string board_faults_text(const BoardFaults& faults) {
    // The defaults are what counts as no fault; a flag or choice equal to them is not named.
    const BoardFaults off;
    std::string text;
    for (const Field<BoardFaults>& f : board_fault_fields) {
        std::string entry = f.json;
        switch (f.kind) {
        case FieldKind::flag:
            if (f.get(faults) == f.get(off)) continue;
            break;
        case FieldKind::numbers: {
            const std::set<std::uint32_t>& numbers = faults.*f.list;
            if (numbers.empty()) continue;
            const char* separator = "=";
            for (const std::uint32_t n : numbers) {
                entry += separator + std::to_string(n);
                separator = ",";
            }
            break;
        }
        case FieldKind::choice:
            if (f.get(faults) == f.get(off)) continue;
            entry += std::string("=") + choice_name(f.choices, f.get(faults));
            break;
        case FieldKind::number:
        case FieldKind::special: continue;
        }
        text += (text.empty() ? "" : " ") + entry;
    }
    return text;
}

std::string description_text(const MachineDescription& d) {
    return object_json(description_fields, d).dump(2) + "\n";
}

}  // namespace machine::sim
