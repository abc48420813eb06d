#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <variant>

#include <nlohmann/json.hpp>

#include "machine/sim/description.h"
#include "machine/sim/description/description_stream.h"
#include "machine/sim/nvram/nvram_part.h"
#include "machine/sim/own_files.h"
#include "machine/sim/sim_machine.h"
#include "posix/file_descriptor.h"
#include "posix/shown_text.h"
#include "posix/whole_io.h"

namespace machine::sim {

namespace {

using nlohmann::json;

// Thrown inside the reader only; parse_description turns it into a message.
struct Problem {
    std::string text;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw Problem{where + ": " + what}; }

// Nesting: a description needs five levels (the devices list, a board,
// its faults, a fault's list); anything much deeper is not one, and is
// refused before the JSON reader builds anything of it.
constexpr int deepest_nesting = 8;

// A text from the description (a key, a name) goes into a message quoted,
// cut and with its control characters escaped: a key holding a newline or
// an escape sequence can neither break the one-line message nor reach the
// terminal.
using posix::quoted_for_message;

void known_key(const std::string& key, const std::string& where, std::initializer_list<std::string_view> keys) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) fail(where, "unknown key " + quoted_for_message(key));
}

void only_keys(const json& object, const std::string& where, std::initializer_list<std::string_view> keys) {
    if (!object.is_object()) fail(where, "must be an object");
    for (const auto& item : object.items()) known_key(item.key(), where, keys);
}

void only_keys(const JsonMembers& object, const std::string& where, std::initializer_list<std::string_view> keys) {
    for (const auto& item : object.items()) known_key(item.first, where, keys);
}

// Where a value sits, as messages name it: `base`, or `base.key`. Made
// into text only for a message, since every value read has one.
struct Place {
    const std::string& base;
    const char* key = nullptr;
    std::string text() const { return key == nullptr ? base : base + "." + key; }
};

std::string out_of_range(const std::string& figure, std::uint64_t max) {
    return figure + " is out of range (at most " + std::to_string(max) + ")";
}

std::uint64_t number(const json& value, const Place& where, std::uint64_t max) {
    std::uint64_t n = 0;
    if (value.is_number_unsigned()) {
        n = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        fail(where.text(), "must not be negative");
    } else if (value.is_number_float()) {
        // 1e3 or 2.0 is a whole number written another way; a figure too
        // large for any integer type arrives here too, and is out of range
        // rather than "not a number".
        const double v = value.get<double>();
        char figure[32];
        std::snprintf(figure, sizeof figure, "%g", v);
        if (v < 0) fail(where.text(), "must not be negative");
        if (v != std::floor(v)) fail(where.text(), std::string(figure) + " is not a whole number");
        if (v > static_cast<double>(max) || v >= 0x1p64) fail(where.text(), out_of_range(figure, max));
        n = static_cast<std::uint64_t>(v);
    } else if (value.is_string()) {
        const std::string s = value.get<std::string>();
        if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) {
            fail(where.text(), quoted_for_message(s) + " is not a number (write 0x and hexadecimal digits, or a plain number)");
        }
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else fail(where.text(), quoted_for_message(s) + " is not a hexadecimal number");
            if (n > (std::numeric_limits<std::uint64_t>::max() >> 4)) fail(where.text(), "number too large");
            n = n << 4 | digit;
        }
    } else {
        fail(where.text(), "must be a number");
    }
    if (n > max) fail(where.text(), out_of_range(std::to_string(n), max));
    return n;
}

template <typename T, typename Object>
void take(const Object& object, const char* key, const std::string& where, T& out,
          std::uint64_t max = std::numeric_limits<T>::max()) {
    if (object.contains(key)) out = static_cast<T>(number(object.at(key), Place{where, key}, max));
}

template <typename Object>
void take_flag(const Object& object, const char* key, const std::string& where, bool& out) {
    if (!object.contains(key)) return;
    const json& v = object.at(key);
    if (!v.is_boolean()) fail(where + "." + key, "must be true or false");
    out = v.get<bool>();
}

template <typename Object>
std::string text(const Object& object, const char* key, const std::string& where, const std::string& fallback) {
    if (!object.contains(key)) return fallback;
    const json& v = object.at(key);
    if (!v.is_string()) fail(where + "." + key, "must be a text");
    return v.get<std::string>();
}

bool power_of_two(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

BiosDescription read_bios(const json& j) {
    const std::string where = "bios";
    only_keys(j, where, {"present", "hardware_mechanism", "interface_level", "last_bus", "faults"});
    BiosDescription b;
    take_flag(j, "present", where, b.present);
    take(j, "hardware_mechanism", where, b.hardware_mechanism);
    take(j, "last_bus", where, b.last_bus);
    if (j.contains("interface_level")) {
        const std::string level = text(j, "interface_level", where, "");
        const auto dot = level.find('.');
        auto bcd = [&](const std::string& digits) {
            if (digits.empty() || digits.size() > 2) fail(where + ".interface_level", quoted_for_message(level) + " is not like 2.10");
            unsigned v = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') fail(where + ".interface_level", quoted_for_message(level) + " is not like 2.10");
                v = v << 4 | static_cast<unsigned>(c - '0');
            }
            return static_cast<std::uint8_t>(v);
        };
        if (dot == std::string::npos) fail(where + ".interface_level", quoted_for_message(level) + " is not like 2.10");
        b.level_major = bcd(level.substr(0, dot));
        b.level_minor = bcd(level.substr(dot + 1));
    }
    if (j.contains("faults")) {
        const json& faults = j.at("faults");
        if (!faults.is_array()) fail(where + ".faults", "must be a list");
        for (const json& f : faults) {
            // The value itself is never dumped into the message: it may be
            // any size, nested any depth, or hold control characters.
            if (!f.is_string()) fail(where + ".faults", "each fault is a name in quotes");
            const std::string name = f.get<std::string>();
            if (name == "carry_set") b.carry_set = true;
            else if (name == "carry_set_everywhere") b.carry_set_everywhere = true;
            else if (name == "wrong_signature") b.wrong_signature = true;
            else if (name == "bad_status") b.bad_status = true;
            else fail(where + ".faults", "unknown fault " + quoted_for_message(name));
        }
    }
    return b;
}

PciLocation read_location(const JsonMembers& j, const std::string& where) {
    PciLocation loc;
    take(j, "bus", where, loc.bus);
    if (!j.contains("slot")) fail(where, "has no \"slot\"");
    take(j, "slot", where, loc.slot, 31);
    take(j, "function", where, loc.function, 7);
    return loc;
}

BarDescription read_bar(const json& j, const std::string& where) {
    only_keys(j, where, {"type", "size", "below_1mb", "prefetchable"});
    BarDescription bar;
    const std::string type = text(j, "type", where, "");
    if (type == "none") return bar;
    if (type == "io") bar.type = BarDescription::Type::io;
    else if (type == "memory") bar.type = BarDescription::Type::memory;
    else if (type == "memory64") bar.type = BarDescription::Type::memory64;
    else fail(where + ".type", "must be \"io\", \"memory\", \"memory64\" or \"none\"");
    take(j, "size", where, bar.size, std::uint64_t{1} << 31);
    take_flag(j, "below_1mb", where, bar.below_1mb);
    take_flag(j, "prefetchable", where, bar.prefetchable);
    if (!power_of_two(bar.size)) fail(where + ".size", "must be a power of two");
    if (bar.type == BarDescription::Type::io && (bar.size < 4 || bar.size > 256)) {
        fail(where + ".size", "an I/O BAR is 4 to 256 bytes");
    }
    if (bar.type != BarDescription::Type::io && bar.size < 16) fail(where + ".size", "a memory BAR is at least 16 bytes");
    if (bar.below_1mb && (bar.type != BarDescription::Type::memory || bar.size > 0x10000)) {
        fail(where + ".below_1mb", "only a 32-bit memory BAR of at most 64 KB can lie below 1 MB");
    }
    if (bar.prefetchable && bar.type == BarDescription::Type::io) fail(where + ".prefetchable", "I/O is never prefetchable");
    return bar;
}

GenericDescription read_generic(const JsonMembers& j, const std::string& where) {
    only_keys(j, where,
              {"kind", "bus", "slot", "function", "vendor_id", "device_id", "revision", "class", "subclass", "prog_if",
               "header_type", "bist", "interrupt_pin", "min_grant", "max_latency", "subsystem_vendor_id",
               "subsystem_id", "bars", "expansion_rom", "hidden_from_search"});
    GenericDescription d;
    d.location = read_location(j, where);
    take(j, "vendor_id", where, d.vendor_id);
    take(j, "device_id", where, d.device_id);
    take(j, "revision", where, d.revision);
    take(j, "class", where, d.base_class);
    take(j, "subclass", where, d.subclass);
    take(j, "prog_if", where, d.prog_if);
    take(j, "header_type", where, d.header_type);
    take(j, "bist", where, d.bist);
    take(j, "interrupt_pin", where, d.interrupt_pin, 4);
    take(j, "min_grant", where, d.min_grant);
    take(j, "max_latency", where, d.max_latency);
    take(j, "subsystem_vendor_id", where, d.subsystem_vendor_id);
    take(j, "subsystem_id", where, d.subsystem_id);
    take(j, "expansion_rom", where, d.expansion_rom);
    take_flag(j, "hidden_from_search", where, d.hidden_from_search);
    if (d.expansion_rom != 0 && (!power_of_two(d.expansion_rom) || d.expansion_rom < 2048)) {
        fail(where + ".expansion_rom", "must be 0 or a power of two of at least 2048");
    }
    if (j.contains("bars")) {
        const json& bars = j.at("bars");
        if (!bars.is_array()) fail(where + ".bars", "must be a list");
        unsigned places = 0;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const BarDescription bar = read_bar(bars[i], where + ".bars[" + std::to_string(i) + "]");
            places += bar.type == BarDescription::Type::memory64 ? 2 : 1;
            if (places > 6) fail(where + ".bars", "more than six BAR places");
            d.bars.push_back(bar);
        }
    }
    return d;
}

std::set<std::uint32_t> number_set(const json& j, const char* key, const std::string& where, std::uint64_t max) {
    std::set<std::uint32_t> out;
    if (!j.contains(key)) return out;
    const json& list = j.at(key);
    const std::string at = where + "." + key;
    if (!list.is_array()) fail(at, "must be a list");
    for (const json& v : list) out.insert(static_cast<std::uint32_t>(number(v, Place{at}, max)));
    return out;
}

BoardFaults read_faults(const json& j, const std::string& where) {
    only_keys(j, where,
              {"nvram_stuck_busy", "nvram_write_protected", "mbef_never_sets", "mbef_never_clears",
               "lost_mailbox_writes", "corrupt_fifo_bytes", "fifo_never_empty", "badr0_misplaced",
               "hidden_from_search"});
    BoardFaults f;
    take_flag(j, "nvram_stuck_busy", where, f.nvram_stuck_busy);
    take_flag(j, "nvram_write_protected", where, f.nvram_write_protected);
    for (std::uint32_t bit : number_set(j, "mbef_never_sets", where, 31)) f.mbef_never_sets.insert(bit);
    for (std::uint32_t bit : number_set(j, "mbef_never_clears", where, 31)) f.mbef_never_clears.insert(bit);
    f.lost_mailbox_writes = number_set(j, "lost_mailbox_writes", where, 0xFFFFFFFFu);
    if (f.lost_mailbox_writes.count(0) != 0) fail(where + ".lost_mailbox_writes", "writes are counted from 1");
    f.corrupt_fifo_bytes = number_set(j, "corrupt_fifo_bytes", where, 0xFFFFFFFFu);
    take_flag(j, "fifo_never_empty", where, f.fifo_never_empty);
    take_flag(j, "hidden_from_search", where, f.hidden_from_search);
    const std::string misplaced = text(j, "badr0_misplaced", where, "none");
    if (misplaced == "none") f.badr0_misplaced = Badr0Misplacement::none;
    else if (misplaced == "below_a0000") f.badr0_misplaced = Badr0Misplacement::below_a0000;
    else if (misplaced == "above_1mb") f.badr0_misplaced = Badr0Misplacement::above_1mb;
    else fail(where + ".badr0_misplaced", "must be \"none\", \"below_a0000\" or \"above_1mb\"");
    return f;
}

BoardDescription read_board(const JsonMembers& j, const std::string& where) {
    only_keys(j, where, {"kind", "bus", "slot", "function", "nvram", "addon_ports", "badr0", "faults"});
    BoardDescription b;
    b.location = read_location(j, where);
    b.nvram_file = default_nvram_file_name(b.location);
    if (j.contains("nvram")) {
        const json& nv = j.at("nvram");
        const std::string at = where + ".nvram";
        only_keys(nv, at, {"part", "file"});
        b.part = text(nv, "part", at, "none");
        if (b.part != "none" && find_nvram_part(b.part) == nullptr) {
            std::string known;
            for (const NvramPartInfo& p : nvram_parts()) known += std::string(" ") + p.name;
            fail(at + ".part", "unknown nvRAM part " + quoted_for_message(b.part) + " (known:" + known + ", none)");
        }
        const std::string file = text(nv, "file", at, b.nvram_file.string());
        if (file.empty()) fail(at + ".file", "must not be empty");
        // The name reaches messages, t720x-sim's output and open(2): no
        // control characters (a NUL would end it early), no name longer
        // than a file system takes.
        for (const char c : file) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail(at + ".file", "must not hold control characters");
        }
        if (file.size() > max_nvram_file_name) {
            fail(at + ".file", "is longer than " + std::to_string(max_nvram_file_name) + " bytes");
        }
        // The contents live beside the description: a description handed
        // over from elsewhere must not make the simulator write other files.
        const std::filesystem::path p(file);
        bool climbs = false;
        for (const auto& part : p) climbs = climbs || part == "..";
        if (p.is_absolute() || climbs) fail(at + ".file", quoted_for_message(file) + " is not a file beside the description");
        b.nvram_file = p;
    }
    take_flag(j, "addon_ports", where, b.addon_ports);
    const std::string badr0 = text(j, "badr0", where, "nvram");
    if (badr0 == "nvram") b.badr0 = Badr0Kind::nvram;
    else if (badr0 == "io") b.badr0 = Badr0Kind::io;
    else if (badr0 == "memory_below_1mb") b.badr0 = Badr0Kind::memory_below_1mb;
    else if (badr0 == "memory") b.badr0 = Badr0Kind::memory;
    else fail(where + ".badr0", "must be \"nvram\", \"io\", \"memory_below_1mb\" or \"memory\"");
    if (j.contains("faults")) b.faults = read_faults(j.at("faults"), where + ".faults");
    return b;
}

// Each check looks at every device once: a description may fill every
// place on every bus, and must still be read in a moment.
void check_places(const MachineDescription& d) {
    std::vector<bool> taken(max_devices, false);
    auto claim = [&](const PciLocation& l) {
        const std::size_t k = std::size_t{l.bus} << 8 | l.devfn();
        if (taken[k]) fail("devices", "two devices in one slot (" + location_text(l) + ")");
        taken[k] = true;
    };
    for (const GenericDescription& g : d.generic) claim(g.location);
    const BoardDescription* addon = nullptr;
    std::unordered_set<std::string> files;
    std::uint64_t nvram_bytes = 0;
    for (const BoardDescription& b : d.boards) {
        claim(b.location);
        if (b.addon_ports) {
            if (addon != nullptr) {
                fail("devices", "two boards on the add-on ports 300h-33Fh (" + location_text(addon->location) + " and " +
                                    location_text(b.location) + ")");
            }
            addon = &b;
        }
        if (b.part == "none") continue;
        if (!files.insert(b.nvram_file.lexically_normal().string()).second) {
            fail("devices", "two boards share the nvRAM file " + quoted_for_message(b.nvram_file.string()));
        }
        nvram_bytes += find_nvram_part(b.part)->size;
        if (nvram_bytes > max_nvram_bytes) {
            fail("devices", "the boards' nvRAM parts hold more than " + std::to_string(max_nvram_bytes) +
                                " bytes together");
        }
    }
}

// The devices as the text goes by, each read at once and let go.
class DeviceReader final : public DeviceSink {
public:
    explicit DeviceReader(MachineDescription& d) : d_(d) {}

    void restart() override {
        d_.generic.clear();
        d_.boards.clear();
    }

    std::optional<std::string> device(const JsonMembers& dev, std::size_t index) override {
        const std::string where = "devices[" + std::to_string(index) + "]";
        try {
            const std::string kind = text(dev, "kind", where, "");
            if (kind == "generic") d_.generic.push_back(read_generic(dev, where));
            else if (kind == "t720x") d_.boards.push_back(read_board(dev, where));
            else fail(where + ".kind", "must be \"generic\" or \"t720x\"");
        } catch (const Problem& p) {
            return p.text;
        } catch (const json::exception& e) {
            return std::string("unexpected value: ") + e.what();
        }
        return std::nullopt;
    }

private:
    MachineDescription& d_;
};

// The top level, once the devices in it have been read; its problems come
// before theirs, as they would if it were read first.
void read_top_level(const json& j, const StreamedDescription& streamed, MachineDescription& d) {
    only_keys(j, "description", {"bios", "free_memory", "dma_buffer", "devices"});
    if (j.contains("bios")) d.bios = read_bios(j.at("bios"));
    take(j, "free_memory", "description", d.free_memory, max_free_memory);
    take(j, "dma_buffer", "description", d.dma_buffer, 0x9FFFF);
    if (!j.contains("devices")) fail("description", "has no \"devices\" list");
    if (!j.at("devices").is_array()) fail("devices", "must be a list");
    if (streamed.devices > max_devices) {
        fail("devices", std::to_string(streamed.devices) + " devices, but the buses hold at most " +
                            std::to_string(max_devices) + " (256 buses of 32 slots of 8 functions)");
    }
    if (streamed.device_problem) throw Problem{*streamed.device_problem};
    check_places(d);
}

std::string position_of(const std::string& text, std::size_t byte) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the text opens its list or object deeper than any description
// nests, if it does. Looked for before the JSON reader builds anything,
// in one pass; brackets inside strings do not count. Text that is no JSON
// at all is left to the reader to name.
std::optional<std::size_t> too_deep_at(const std::string& text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest_nesting) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace

posix::Result<MachineDescription> parse_description(const std::string& text) {
    // The JSON reader stops at a NUL as if the text ended there; what
    // follows would be ignored without a word.
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        return posix::failure("not valid JSON (a NUL byte at " + position_of(text, nul) + ")");
    }
    if (const auto deep = too_deep_at(text)) {
        return posix::failure("not a machine description: nested more than " + std::to_string(deepest_nesting) +
                              " levels deep (" + position_of(text, *deep) + ")");
    }
    // One pass: the devices are read as the text goes by, and no whole
    // document is ever built.
    MachineDescription d;
    DeviceReader devices(d);
    auto streamed = stream_description(text, devices);
    if (const auto* bad = std::get_if<JsonSyntaxError>(&streamed)) {
        if (bad->number_out_of_range) return posix::failure("not valid JSON (a number out of range)");
        return posix::failure("not valid JSON (" + position_of(text, bad->byte == 0 ? 0 : bad->byte - 1) + ")");
    }
    try {
        const auto& read = std::get<StreamedDescription>(streamed);
        read_top_level(read.top, read, d);
        return d;
    } catch (const Problem& p) {
        return posix::failure(p.text);
    } catch (const json::exception& e) {
        return posix::failure(std::string("unexpected value: ") + e.what());
    }
}

posix::Result<MachineDescription> read_description(const std::filesystem::path& path) {
    // A FIFO or a device would block the read or never end; a directory
    // is not "invalid JSON". Each is named for what it is.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return posix::failure(path.string() + ": cannot open the machine description: " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return posix::failure(posix::not_a_regular_file_message(path, st.st_mode, "a machine description"));
    }
    auto content = posix::read_regular_file(path, max_description_bytes);
    if (!content) return posix::failure(content.error());
    auto d = parse_description(*content);
    if (!d) return posix::failure(path.string() + ": " + d.error());
    if (auto own = check_nvram_files(*d, path); !own) return posix::failure(path.string() + ": " + own.error());
    return d;
}

posix::Result<std::filesystem::path> real_description_path(const std::filesystem::path& given) {
    std::filesystem::path candidate = given;
    struct stat st {};
    if (::stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        candidate = given / description_file_name;
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) {
            return posix::failure(given.string() + ": is a directory with no " + description_file_name + " in it");
        }
    }
    char* real = ::realpath(candidate.c_str(), nullptr);
    if (real == nullptr) {
        return posix::failure(candidate.string() + ": cannot open the machine description: " + std::strerror(errno));
    }
    std::filesystem::path out(real);
    std::free(real);
    return out;
}

std::string location_text(const PciLocation& l) {
    std::ostringstream out;
    out << "bus " << int(l.bus) << " slot " << int(l.slot) << " function " << int(l.function);
    return out.str();
}

std::string default_nvram_file_name(const PciLocation& location) {
    return "t720x-b" + std::to_string(location.bus) + "-s" + std::to_string(location.slot) +
           (location.function != 0 ? "-f" + std::to_string(location.function) : std::string()) + ".nvram";
}

std::filesystem::path nvram_path(const std::filesystem::path& description, const BoardDescription& board) {
    return description.parent_path() / board.nvram_file;
}

}  // namespace machine::sim
