#pragma once
// The machine description's schema: every key of every object, each one
// row (its JSON name, the field it fills, what kind of value it takes, a
// line of help). The reader, the writer, t720x-sim's --fault and
// --bios-fault and the usage text of the faults are all made from these
// rows, so that a fault or a field is added in one place and cannot be
// read under one name and written under another.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "machine/sim/description.h"

namespace machine::sim {

enum class FieldKind {
    flag,     // true or false
    number,   // a whole number up to `max`, or "0x..." hexadecimal
    numbers,  // a list of numbers from `min` to `max`, kept as a set
    choice,   // one of the names in `choices`
    special,  // read and written by its own functions (an object, a list of objects, a "2.10" level)
};

struct Choice {
    const char* name;
    unsigned value;
};

template <typename Record>
struct Field {
    const char* json;
    FieldKind kind;
    const char* help;
    // Number and numbers: the bounds; a number below `min` is refused
    // with `below_min`.
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    const char* below_min = nullptr;
    // A number written as "0x" and this many digits at least; 0: plain.
    int hex_digits = 0;
    // Choice: the names, in the order messages list them.
    std::span<const Choice> choices = {};
    // What a list of numbers holds, as the usage names it ("BITS").
    const char* value_word = nullptr;
    // When the key is missing: the message (at the object), or nullptr
    // when the field keeps its default.
    const char* missing = nullptr;
    // A flag written only when it is true.
    bool written_when_set = false;

    // Flag, number, choice: the value, as a number (a choice: its value).
    std::uint64_t (*get)(const Record&) = nullptr;
    void (*set)(Record&, std::uint64_t) = nullptr;
    // Numbers.
    std::set<std::uint32_t> Record::*list = nullptr;
    // Special: `where` is the place of the object that holds the key,
    // since the top level's keys are named alone ("bios.faults").
    void (*read)(const nlohmann::json& value, const std::string& where, Record& out) = nullptr;
    nlohmann::ordered_json (*write)(const Record& in) = nullptr;
};

namespace schema {

template <typename Record, auto Member>
constexpr std::uint64_t get_member(const Record& r) {
    return static_cast<std::uint64_t>(r.*Member);
}

template <typename Record, auto Member>
constexpr void set_member(Record& r, std::uint64_t v) {
    using Value = std::remove_cvref_t<decltype(r.*Member)>;
    r.*Member = static_cast<Value>(v);
}

template <typename Record, auto Member>
constexpr Field<Record> flag(const char* json, const char* help, bool written_when_set = false) {
    Field<Record> f{json, FieldKind::flag, help};
    f.written_when_set = written_when_set;
    f.get = &get_member<Record, Member>;
    f.set = &set_member<Record, Member>;
    return f;
}

// A number as wide as its field, unless `max` says less.
template <typename Record, auto Member>
constexpr Field<Record> number(const char* json, const char* help, int hex_digits,
                               std::uint64_t max = ~std::uint64_t{0}) {
    using Value = std::remove_cvref_t<decltype(std::declval<Record&>().*Member)>;
    Field<Record> f{json, FieldKind::number, help};
    f.max = max < std::uint64_t{static_cast<Value>(~Value{0})} ? max : std::uint64_t{static_cast<Value>(~Value{0})};
    f.hex_digits = hex_digits;
    f.get = &get_member<Record, Member>;
    f.set = &set_member<Record, Member>;
    return f;
}

template <typename Record>
constexpr Field<Record> numbers(const char* json, const char* help, std::set<std::uint32_t> Record::*list,
                                const char* value_word, std::uint64_t max, std::uint64_t min = 0,
                                const char* below_min = nullptr) {
    Field<Record> f{json, FieldKind::numbers, help};
    f.min = min;
    f.max = max;
    f.below_min = below_min;
    f.list = list;
    f.value_word = value_word;
    return f;
}

template <typename Record, auto Member>
constexpr Field<Record> choice(const char* json, const char* help, std::span<const Choice> choices) {
    Field<Record> f{json, FieldKind::choice, help};
    f.choices = choices;
    f.get = &get_member<Record, Member>;
    f.set = &set_member<Record, Member>;
    return f;
}

template <typename Record>
constexpr Field<Record> special(const char* json, const char* help,
                                void (*read)(const nlohmann::json&, const std::string&, Record&),
                                nlohmann::ordered_json (*write)(const Record&)) {
    Field<Record> f{json, FieldKind::special, help};
    f.read = read;
    f.write = write;
    return f;
}

template <typename Field>
constexpr Field required(Field f, const char* missing) {
    f.missing = missing;
    return f;
}

// The objects and lists that are no plain value: defined with the reader
// and the writer, which alone know JSON.
void read_bios(const nlohmann::json&, const std::string&, MachineDescription&);
nlohmann::ordered_json write_bios(const MachineDescription&);
void read_devices(const nlohmann::json&, const std::string&, MachineDescription&);
nlohmann::ordered_json write_devices(const MachineDescription&);
void read_interface_level(const nlohmann::json&, const std::string&, BiosDescription&);
nlohmann::ordered_json write_interface_level(const BiosDescription&);
void read_bios_faults(const nlohmann::json&, const std::string&, BiosDescription&);
nlohmann::ordered_json write_bios_faults(const BiosDescription&);
void read_bars(const nlohmann::json&, const std::string&, GenericDescription&);
nlohmann::ordered_json write_bars(const GenericDescription&);
void read_nvram(const nlohmann::json&, const std::string&, BoardDescription&);
nlohmann::ordered_json write_nvram(const BoardDescription&);
void read_board_faults(const nlohmann::json&, const std::string&, BoardDescription&);
nlohmann::ordered_json write_board_faults(const BoardDescription&);

}  // namespace schema

// The top level.
inline constexpr Field<MachineDescription> description_fields[] = {
    schema::special<MachineDescription>("bios", "the PCI BIOS's behaviour", &schema::read_bios, &schema::write_bios),
    schema::number<MachineDescription, &MachineDescription::free_memory>(
        "free_memory", "what free_memory() returns", 0, max_free_memory),
    schema::number<MachineDescription, &MachineDescription::dma_buffer>(
        "dma_buffer", "the physical address the first bus-master buffer is given", 5, 0x9FFFF),
    schema::required(schema::special<MachineDescription>("devices", "the generic devices and the T720x boards",
                                                         &schema::read_devices, &schema::write_devices),
                     "has no \"devices\" list"),
};

inline constexpr Field<BiosDescription> bios_fields[] = {
    schema::flag<BiosDescription, &BiosDescription::present>("present", "false: no PCI BIOS at all"),
    schema::number<BiosDescription, &BiosDescription::hardware_mechanism>(
        "hardware_mechanism", "AL of the installation check as is", 2),
    schema::special<BiosDescription>("interface_level", "\"major.minor\" in BCD digits",
                                     &schema::read_interface_level, &schema::write_interface_level),
    schema::number<BiosDescription, &BiosDescription::last_bus>("last_bus", "CL of the installation check", 0),
    schema::special<BiosDescription>("faults", "the BIOS faults switched on", &schema::read_bios_faults,
                                     &schema::write_bios_faults),
};

// A BIOS fault: a flag of the BIOS's behaviour that the fault sets to
// `on`. Those `listed` are names in the bios's "faults" list; the others
// are a key of the bios of their own ("absent" is "present": false).
struct BiosFault {
    const char* name;
    bool PciBiosBehaviour::*flag;
    bool on;
    bool listed;
    const char* help;
};

inline constexpr BiosFault bios_faults[] = {
    {"absent", &PciBiosBehaviour::present, false, false,
     "no PCI BIOS at all; every B1xxh call returns with the carry flag set and the registers unchanged"},
    {"carry_set", &PciBiosBehaviour::carry_set, true, true,
     "the installation check answers right but with the carry flag set"},
    {"carry_set_everywhere", &PciBiosBehaviour::carry_set_everywhere, true, true,
     "every function sets the carry flag on top of its answer"},
    {"wrong_signature", &PciBiosBehaviour::wrong_signature, true, true, "EDX is not \"PCI \""},
    {"bad_status", &PciBiosBehaviour::bad_status, true, true,
     "the installation check returns AH = 81h, carry clear"},
};

// Where a device sits; read first, as the default nvRAM file name
// follows from it.
inline constexpr Field<PciLocation> location_fields[] = {
    schema::number<PciLocation, &PciLocation::bus>("bus", "the bus number (default 0)", 0),
    schema::required(schema::number<PciLocation, &PciLocation::slot>("slot", "the device number", 0, 31),
                     "has no \"slot\""),
    schema::number<PciLocation, &PciLocation::function>("function", "the function number (default 0)", 0, 7),
};

inline constexpr Field<GenericDescription> generic_fields[] = {
    schema::number<GenericDescription, &GenericDescription::vendor_id>("vendor_id", "the vendor ID", 4),
    schema::number<GenericDescription, &GenericDescription::device_id>("device_id", "the device ID", 4),
    schema::number<GenericDescription, &GenericDescription::revision>("revision", "the revision ID", 2),
    schema::number<GenericDescription, &GenericDescription::base_class>("class", "the class code (default FFh)", 2),
    schema::number<GenericDescription, &GenericDescription::subclass>("subclass", "the sub-class code", 2),
    schema::number<GenericDescription, &GenericDescription::prog_if>("prog_if", "the programming interface", 2),
    schema::number<GenericDescription, &GenericDescription::header_type>("header_type", "the header type", 2),
    schema::number<GenericDescription, &GenericDescription::bist>("bist", "the BIST register", 2),
    schema::number<GenericDescription, &GenericDescription::interrupt_pin>(
        "interrupt_pin", "the interrupt pin (0 none, 1-4 INTA# to INTD#)", 0, 4),
    schema::number<GenericDescription, &GenericDescription::min_grant>("min_grant", "the minimum grant", 0),
    schema::number<GenericDescription, &GenericDescription::max_latency>("max_latency", "the maximum latency", 0),
    schema::number<GenericDescription, &GenericDescription::subsystem_vendor_id>(
        "subsystem_vendor_id", "the subsystem vendor ID", 4),
    schema::number<GenericDescription, &GenericDescription::subsystem_id>("subsystem_id", "the subsystem ID", 4),
    schema::special<GenericDescription>("bars", "the BARs from BAR 0 upwards (at most six places)",
                                        &schema::read_bars, &schema::write_bars),
    schema::number<GenericDescription, &GenericDescription::expansion_rom>(
        "expansion_rom", "the ROM size in bytes (0: none; at least 2048)", 0),
    schema::flag<GenericDescription, &GenericDescription::hidden_from_search>(
        "hidden_from_search", "the BIOS's searches never report the device"),
};

inline constexpr Choice bar_types[] = {
    {"io", unsigned(BarDescription::Type::io)},
    {"memory", unsigned(BarDescription::Type::memory)},
    {"memory64", unsigned(BarDescription::Type::memory64)},
    {"none", unsigned(BarDescription::Type::none)},
};

// A BAR's type comes first: a BAR of type "none" has nothing more.
inline constexpr Field<BarDescription> bar_fields[] = {
    schema::choice<BarDescription, &BarDescription::type>("type", "what the BAR decodes", bar_types),
    schema::number<BarDescription, &BarDescription::size>("size", "its size in bytes, a power of two", 1,
                                                          std::uint64_t{1} << 31),
    schema::flag<BarDescription, &BarDescription::below_1mb>(
        "below_1mb", "a memory BAR of type 01b, given an address in D0000h-DFFFFh", true),
    schema::flag<BarDescription, &BarDescription::prefetchable>("prefetchable", "a memory BAR with bit 3 set", true),
};

inline constexpr Choice badr0_kinds[] = {
    {"nvram", unsigned(Badr0Kind::nvram)},
    {"io", unsigned(Badr0Kind::io)},
    {"memory_below_1mb", unsigned(Badr0Kind::memory_below_1mb)},
    {"memory", unsigned(Badr0Kind::memory)},
};

inline constexpr Field<BoardDescription> board_fields[] = {
    schema::special<BoardDescription>("nvram", "the nvRAM part and the file of its contents", &schema::read_nvram,
                                      &schema::write_nvram),
    schema::flag<BoardDescription, &BoardDescription::addon_ports>(
        "addon_ports", "the board maps the chip's add-on side at I/O 300h-33Fh, 718h and 71Ch"),
    schema::choice<BoardDescription, &BoardDescription::badr0>("badr0", "the kind BADR0 takes", badr0_kinds),
    schema::special<BoardDescription>("faults", "the board's faults", &schema::read_board_faults,
                                      &schema::write_board_faults),
};

inline constexpr Choice badr0_misplacements[] = {
    {"none", unsigned(Badr0Misplacement::none)},
    {"below_a0000", unsigned(Badr0Misplacement::below_a0000)},
    {"above_1mb", unsigned(Badr0Misplacement::above_1mb)},
};

// A board's faults, each off in a default BoardFaults: --fault takes the
// name of a flag alone, and NAME=VALUE for the others.
inline constexpr Field<BoardFaults> board_fault_fields[] = {
    schema::flag<BoardFaults, &BoardFaults::nvram_stuck_busy>("nvram_stuck_busy",
                                                              "the nvRAM control byte always reads busy (bit 7)"),
    schema::flag<BoardFaults, &BoardFaults::nvram_write_protected>("nvram_write_protected",
                                                                   "the part takes write commands and ignores them"),
    schema::numbers<BoardFaults>("mbef_never_sets", "MBEF bit numbers (0-31) that never set",
                                 &BoardFaults::mbef_never_sets, "BITS", 31),
    schema::numbers<BoardFaults>("mbef_never_clears", "MBEF bit numbers that, once set, never clear",
                                 &BoardFaults::mbef_never_clears, "BITS", 31),
    schema::numbers<BoardFaults>("lost_mailbox_writes",
                                 "occurrence numbers (from 1, counted from power-on) of PCI-side writes to OMB1-4 "
                                 "that the chip loses",
                                 &BoardFaults::lost_mailbox_writes, "OCCURRENCES", 0xFFFFFFFFu, 1,
                                 "writes are counted from 1"),
    schema::numbers<BoardFaults>("corrupt_fifo_bytes",
                                 "byte positions (4 x double word + lane, counted from the last reset of the "
                                 "add-on-to-PCI FIFO) whose value comes out of that FIFO inverted (XOR FFh)",
                                 &BoardFaults::corrupt_fifo_bytes, "POSITIONS", 0xFFFFFFFFu),
    schema::flag<BoardFaults, &BoardFaults::fifo_never_empty>(
        "fifo_never_empty", "BMCSR bits 2 and 5 and AGCSTS bit 13 never report a FIFO empty"),
    schema::choice<BoardFaults, &BoardFaults::badr0_misplaced>("badr0_misplaced",
                                                               "`\"below_a0000\"`: BADR0 is memory at 80000h; "
                                                               "`\"above_1mb\"`: BADR0 is memory above 1 MB; `\"none\"`",
                                                               badr0_misplacements),
    schema::flag<BoardFaults, &BoardFaults::hidden_from_search>("hidden_from_search",
                                                                "the BIOS's searches never report the board"),
};

// The fault row of that name, or nullptr.
const Field<BoardFaults>* find_board_fault(std::string_view name);
const BiosFault* find_bios_fault(std::string_view name);

// `choices` as a message lists them: "\"a\", \"b\" or \"c\"".
std::string choices_text(std::span<const Choice> choices);
// The name of `value` among `choices`, or nullptr.
const char* choice_name(std::span<const Choice> choices, std::uint64_t value);

}  // namespace machine::sim
