// The objects and lists of a description that are no plain value, read
// as their schema rows say: the BIOS, the devices, the BARs, a board's
// nvRAM and faults. Checks across fields follow the rows they join.
#include <filesystem>

#include "machine/sim/description/field_reading.h"
#include "machine/sim/description/description_stream.h"
#include "machine/sim/nvram/nvram_part.h"

namespace machine::sim::schema {

using nlohmann::json;

namespace {

// n & (n - 1) clears the lowest set bit, so only a power of two leaves 0: 16 & 15 is 0, but 12 &
// 11 is 8. Zero would pass that test and is ruled out on its own.
bool power_of_two(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The fallback is for a missing key only; a key given as null is there, and fails as no text.
std::string text(const json& object, const char* key, const std::string& where, const std::string& fallback) {
    if (!object.contains(key)) return fallback;
    const json& v = object.at(key);
    if (!v.is_string()) fail(where + "." + key, "must be a text");
    return v.get<std::string>();
}

// The type is read before the other rows, because it decides whether they are read at all. The
// keys are checked against all rows first, so a BAR of type "none" may carry a known key such as
// size, but its value is not looked at. The checks that join several fields come last, when every
// row has its value or its default.
BarDescription read_bar(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "must be an object");
    const std::span<const Field<BarDescription>> fields(bar_fields);
    only_fields(j, where, fields);
    // A BAR must say its type; one of type "none" has nothing more to say.
    const Field<BarDescription>& type = fields.front();
    if (!j.contains(type.json)) fail(where + "." + type.json, "must be " + choices_text(type.choices));
    BarDescription bar;
    read_fields(j, where, fields.first(1), bar);
    if (bar.type == BarDescription::Type::none) return bar;
    read_fields(j, where, fields.subspan(1), bar);
    // This also refuses a size of 0. With the limits that follow, an I/O BAR can be 4, 8, 16, 32,
    // 64, 128 or 256 bytes.
    if (!power_of_two(bar.size)) fail(where + ".size", "must be a power of two");
    if (bar.type == BarDescription::Type::io && (bar.size < 4 || bar.size > 256)) {
        fail(where + ".size", "an I/O BAR is 4 to 256 bytes");
    }
    if (bar.type != BarDescription::Type::io && bar.size < 16) fail(where + ".size", "a memory BAR is at least 16 bytes");
    // Type::memory is the 32-bit kind alone; memory64 is refused here along with I/O.
    if (bar.below_1mb && (bar.type != BarDescription::Type::memory || bar.size > 0x10000)) {
        fail(where + ".below_1mb", "only a 32-bit memory BAR of at most 64 KB can lie below 1 MB");
    }
    if (bar.prefetchable && bar.type == BarDescription::Type::io) fail(where + ".prefetchable", "I/O is never prefetchable");
    return bar;
}

// A device's keys: its kind, where it sits, and the rows of its kind.
template <typename Record>
void only_device_keys(const JsonMembers& j, const std::string& where, std::span<const Field<Record>> fields) {
    // The location and the device's own fields are read in two passes over different rows, so
    // neither set of rows could judge the keys alone. Checking them together makes a misspelt key
    // an error instead of a setting quietly ignored.
    for (const auto& item : j.items()) {
        const std::string& key = item.first;
        bool known = key == "kind";
        for (const Field<PciLocation>& f : location_fields) known = known || key == f.json;
        for (const Field<Record>& f : fields) known = known || key == f.json;
        if (!known) fail(where, "unknown key " + quoted_for_message(key));
    }
}

GenericDescription read_generic(const JsonMembers& j, const std::string& where) {
    const std::span<const Field<GenericDescription>> fields(generic_fields);
    only_device_keys(j, where, fields);
    GenericDescription d;
    read_fields(j, where, std::span<const Field<PciLocation>>(location_fields), d.location);
    read_fields(j, where, fields, d);
    // 0 is let through before the power-of-two test, which would refuse it.
    if (d.expansion_rom != 0 && (!power_of_two(d.expansion_rom) || d.expansion_rom < 2048)) {
        fail(where + ".expansion_rom", "must be 0 or a power of two of at least 2048");
    }
    return d;
}

BoardDescription read_board(const JsonMembers& j, const std::string& where) {
    const std::span<const Field<BoardDescription>> fields(board_fields);
    only_device_keys(j, where, fields);
    BoardDescription b;
    read_fields(j, where, std::span<const Field<PciLocation>>(location_fields), b.location);
    // The order matters on both sides: the default name is made from the location, so that must be
    // read already, and read_nvram takes this name as its fallback when the board gives no file,
    // so it must be set before the board's rows are read.
    b.nvram_file = default_nvram_file_name(b.location);
    read_fields(j, where, fields, b);
    return b;
}

}  // namespace

// The device is read whole before it is added, so one that fails leaves both lists as they were.
void read_device(const JsonMembers& j, const std::string& where, MachineDescription& out) {
    if (j.contains("kind") && !j.at("kind").is_string()) fail(where + ".kind", "must be a text");
    // `at` may only be asked for a key that is there. A missing kind becomes an empty text, which
    // matches neither name and ends in the message below.
    const std::string kind = j.contains("kind") ? j.at("kind").get<std::string>() : "";
    if (kind == "generic") out.generic.push_back(read_generic(j, where));
    else if (kind == "t720x") out.boards.push_back(read_board(j, where));
    else fail(where + ".kind", "must be \"generic\" or \"t720x\"");
}

// The BIOS sits at the top level, so the path in messages starts afresh at "bios" and the caller's
// place is not used.
void read_bios(const json& value, const std::string&, MachineDescription& out) {
    read_object(value, "bios", std::span<const Field<BiosDescription>>(bios_fields), out.bios);
}

// A list arrives here as the empty array the stream put in its place, while any other value was
// captured as it stands, so its type can still be checked.
void read_devices(const json& value, const std::string&, MachineDescription&) {
    // The devices themselves went by with the stream, one at a time.
    if (!value.is_array()) fail("devices", "must be a list");
}

// Each side of the dot takes one or two decimal digits and is kept with four bits per digit:
// "2.10" gives 0x02 and 0x10. Digits are not padded on the right, so "2.1" gives a minor level of
// 0x01, the same as "2.01".
void read_interface_level(const json& value, const std::string& where, BiosDescription& out) {
    const std::string at = where + ".interface_level";
    if (!value.is_string()) fail(at, "must be a text");
    const std::string& level = value.get_ref<const std::string&>();
    auto bcd = [&](const std::string& digits) {
        if (digits.empty() || digits.size() > 2) fail(at, quoted_for_message(level) + " is not like 2.10");
        unsigned v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') fail(at, quoted_for_message(level) + " is not like 2.10");
            v = v << 4 | static_cast<unsigned>(c - '0');
        }
        return static_cast<std::uint8_t>(v);
    };
    // Split at the first dot; a second one falls into the minor part and is refused there, as in
    // "1.2.3".
    const auto dot = level.find('.');
    if (dot == std::string::npos) fail(at, quoted_for_message(level) + " is not like 2.10");
    out.level_major = bcd(level.substr(0, dot));
    out.level_minor = bcd(level.substr(dot + 1));
}

// Only the flags of the faults named are touched, the others keep what they had. Naming a fault
// twice sets the same flag to the same value again.
void read_bios_faults(const json& value, const std::string& where, BiosDescription& out) {
    const std::string at = where + ".faults";
    if (!value.is_array()) fail(at, "must be a list");
    for (const json& f : value) {
        // The value itself is never dumped into the message: it may be
        // any size, nested any depth, or hold control characters.
        if (!f.is_string()) fail(at, "each fault is a name in quotes");
        const std::string& name = f.get_ref<const std::string&>();
        const BiosFault* fault = find_bios_fault(name);
        if (fault == nullptr || !fault->listed) fail(at, "unknown fault " + quoted_for_message(name));
        out.*(fault->flag) = fault->on;
    }
}

void read_bars(const json& value, const std::string& where, GenericDescription& out) {
    const std::string at = where + ".bars";
    if (!value.is_array()) fail(at, "must be a list");
    unsigned places = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const BarDescription bar = read_bar(value[i], at + "[" + std::to_string(i) + "]");
        // A 64-bit BAR takes two places, every other one, even "none", takes one. Three 64-bit
        // BARs fill all six; a "none" after them makes seven and fails.
        places += bar.type == BarDescription::Type::memory64 ? 2 : 1;
        if (places > 6) fail(at, "more than six BAR places");
        out.bars.push_back(bar);
    }
}

// Both keys may be left out: the part is then "none", and the file keeps the name already set in
// the board.
void read_nvram(const json& nv, const std::string& where, BoardDescription& b) {
    const std::string at = where + ".nvram";
    if (!nv.is_object()) fail(at, "must be an object");
    for (const auto& item : nv.items()) {
        if (item.key() != "part" && item.key() != "file") fail(at, "unknown key " + quoted_for_message(item.key()));
    }
    b.part = text(nv, "part", at, "none");
    // "none" is accepted before the table of parts is asked, and is added to the known names by
    // hand in the message.
    if (b.part != "none" && find_nvram_part(b.part) == nullptr) {
        std::string known;
        for (const NvramPartInfo& p : nvram_parts()) known += std::string(" ") + p.name;
        fail(at + ".part", "unknown nvRAM part " + quoted_for_message(b.part) + " (known:" + known + ", none)");
    }
    // The fallback goes through the same checks as a name given in the JSON.
    const std::string file = text(nv, "file", at, b.nvram_file.string());
    if (file.empty()) fail(at + ".file", "must not be empty");
    // The name reaches messages, t720x-sim's output and open(2): no
    // control characters (a NUL would end it early), no name longer
    // than a file system takes.
    for (const char c : file) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
        // names with UTF-8 letters would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail(at + ".file", "must not hold control characters");
    }
    if (file.size() > max_nvram_file_name) {
        fail(at + ".file", "is longer than " + std::to_string(max_nvram_file_name) + " bytes");
    }
    // The contents live beside the description: a description handed
    // over from elsewhere must not make the simulator write other files.
    const std::filesystem::path p(file);
    bool climbs = false;
    // Whole path components are compared: "a..b" and "sub/file" pass, while "sub/../file" is
    // refused even though it would end up beside the description.
    for (const auto& part : p) climbs = climbs || part == "..";
    if (p.is_absolute() || climbs) fail(at + ".file", quoted_for_message(file) + " is not a file beside the description");
    b.nvram_file = p;
}

// The rows are read into the faults the board already has, so a key that is left out keeps its
// default.
void read_board_faults(const json& value, const std::string& where, BoardDescription& out) {
    read_object(value, where + ".faults", std::span<const Field<BoardFaults>>(board_fault_fields), out.faults);
}

}  // namespace machine::sim::schema
