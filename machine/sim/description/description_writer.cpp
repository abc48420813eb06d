#include <cstdio>

#include <nlohmann/json.hpp>

#include "machine/sim/description.h"
#include "posix/hex_text.h"

namespace machine::sim {

namespace {

using nlohmann::ordered_json;

// A number as descriptions write it: "0x1A2B".
std::string hex(std::uint64_t value, int digits) { return "0x" + posix::hex_text(value, digits); }

std::string bcd_level(std::uint8_t major, std::uint8_t minor) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X.%02X", major, minor);
    return buf;
}

void put_location(ordered_json& j, const PciLocation& l) {
    j["bus"] = l.bus;
    j["slot"] = l.slot;
    j["function"] = l.function;
}

ordered_json bios_json(const BiosDescription& b) {
    ordered_json j;
    j["present"] = b.present;
    j["hardware_mechanism"] = hex(b.hardware_mechanism, 2);
    j["interface_level"] = bcd_level(b.level_major, b.level_minor);
    j["last_bus"] = b.last_bus;
    ordered_json faults = ordered_json::array();
    if (b.carry_set) faults.push_back("carry_set");
    if (b.carry_set_everywhere) faults.push_back("carry_set_everywhere");
    if (b.wrong_signature) faults.push_back("wrong_signature");
    if (b.bad_status) faults.push_back("bad_status");
    j["faults"] = faults;
    return j;
}

ordered_json bar_json(const BarDescription& bar) {
    ordered_json j;
    switch (bar.type) {
    case BarDescription::Type::none: j["type"] = "none"; return j;
    case BarDescription::Type::io: j["type"] = "io"; break;
    case BarDescription::Type::memory: j["type"] = "memory"; break;
    case BarDescription::Type::memory64: j["type"] = "memory64"; break;
    }
    j["size"] = hex(bar.size, 1);
    if (bar.below_1mb) j["below_1mb"] = true;
    if (bar.prefetchable) j["prefetchable"] = true;
    return j;
}

ordered_json generic_json(const GenericDescription& d) {
    ordered_json j;
    j["kind"] = "generic";
    put_location(j, d.location);
    j["vendor_id"] = hex(d.vendor_id, 4);
    j["device_id"] = hex(d.device_id, 4);
    j["revision"] = hex(d.revision, 2);
    j["class"] = hex(d.base_class, 2);
    j["subclass"] = hex(d.subclass, 2);
    j["prog_if"] = hex(d.prog_if, 2);
    j["header_type"] = hex(d.header_type, 2);
    j["bist"] = hex(d.bist, 2);
    j["interrupt_pin"] = d.interrupt_pin;
    j["min_grant"] = d.min_grant;
    j["max_latency"] = d.max_latency;
    j["subsystem_vendor_id"] = hex(d.subsystem_vendor_id, 4);
    j["subsystem_id"] = hex(d.subsystem_id, 4);
    ordered_json bars = ordered_json::array();
    for (const BarDescription& bar : d.bars) bars.push_back(bar_json(bar));
    j["bars"] = bars;
    j["expansion_rom"] = d.expansion_rom;
    j["hidden_from_search"] = d.hidden_from_search;
    return j;
}

const char* badr0_name(Badr0Kind k) {
    switch (k) {
    case Badr0Kind::nvram: return "nvram";
    case Badr0Kind::io: return "io";
    case Badr0Kind::memory_below_1mb: return "memory_below_1mb";
    case Badr0Kind::memory: return "memory";
    }
    return "nvram";
}

const char* misplacement_name(Badr0Misplacement m) {
    switch (m) {
    case Badr0Misplacement::none: return "none";
    case Badr0Misplacement::below_a0000: return "below_a0000";
    case Badr0Misplacement::above_1mb: return "above_1mb";
    }
    return "none";
}

ordered_json faults_json(const BoardFaults& f) {
    ordered_json faults;
    faults["nvram_stuck_busy"] = f.nvram_stuck_busy;
    faults["nvram_write_protected"] = f.nvram_write_protected;
    faults["mbef_never_sets"] = f.mbef_never_sets;
    faults["mbef_never_clears"] = f.mbef_never_clears;
    faults["lost_mailbox_writes"] = f.lost_mailbox_writes;
    faults["corrupt_fifo_bytes"] = f.corrupt_fifo_bytes;
    faults["fifo_never_empty"] = f.fifo_never_empty;
    faults["badr0_misplaced"] = misplacement_name(f.badr0_misplaced);
    faults["hidden_from_search"] = f.hidden_from_search;
    return faults;
}

ordered_json board_json(const BoardDescription& b) {
    ordered_json j;
    j["kind"] = "t720x";
    put_location(j, b.location);
    j["nvram"] = {{"part", b.part}, {"file", b.nvram_file.string()}};
    j["addon_ports"] = b.addon_ports;
    j["badr0"] = badr0_name(b.badr0);
    j["faults"] = faults_json(b.faults);
    return j;
}

}  // namespace

std::string board_faults_text(const BoardFaults& faults) {
    std::string text;
    const ordered_json all = faults_json(faults);
    for (const auto& [name, value] : all.items()) {
        std::string entry;
        if (value.is_boolean()) {
            if (!value.get<bool>()) continue;
            entry = name;
        } else if (value.is_array()) {
            if (value.empty()) continue;
            entry = name + "=";
            for (std::size_t i = 0; i < value.size(); ++i) {
                entry += (i > 0 ? "," : "") + std::to_string(value[i].get<std::uint32_t>());
            }
        } else if (value.is_string()) {
            if (value.get<std::string>() == "none") continue;
            entry = name + "=" + value.get<std::string>();
        }
        text += (text.empty() ? "" : " ") + entry;
    }
    return text;
}

std::string description_text(const MachineDescription& d) {
    ordered_json j;
    j["bios"] = bios_json(d.bios);
    j["free_memory"] = d.free_memory;
    j["dma_buffer"] = hex(d.dma_buffer, 5);
    ordered_json devices = ordered_json::array();
    for (const GenericDescription& g : d.generic) devices.push_back(generic_json(g));
    for (const BoardDescription& b : d.boards) devices.push_back(board_json(b));
    j["devices"] = devices;
    return j.dump(2) + "\n";
}

}  // namespace machine::sim
