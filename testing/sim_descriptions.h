#pragma once
// Simulated PCs for the tests of every component that runs on one: T720x
// boards and generic devices put together as the tests need them, and the
// machine powered on from them in a folder of the test's own. A test says
// only what its machine has that matters to it; the rest is the
// simulator's own defaults.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "machine/sim/sim_machine.h"
#include "posix/hex_text.h"
#include "posix/result.h"

namespace test_support {

using Json = nlohmann::json;

// A number as machine descriptions write it: "0x1A2B".
inline std::string json_hex(std::uint64_t value) { return "0x" + posix::hex_text(value); }

// A T720x board whose nvRAM lives in `file` beside the description, or,
// for no file, in the simulator's own file for the slot, so that the boards
// of one machine never share one. `extra` adds or replaces board keys
// ("badr0", "faults", "addon_ports" ...).
inline Json t720x_board(const std::string& part, int slot = 5, const std::string& file = "board.nvram",
                        const Json& extra = Json::object()) {
    Json board = {{"kind", "t720x"}, {"slot", slot}, {"nvram", {{"part", part}}}};
    if (!file.empty()) board["nvram"]["file"] = file;
    board.update(extra);
    return board;
}

// A T720x board with a blank 24C02, so that the chip takes its built-in
// defaults.
inline Json blank_board(int slot, const Json& extra = Json::object()) { return t720x_board("24C02", slot, "", extra); }

// A generic device; `extra` adds or replaces its keys ("function",
// "prog_if", "bars", "header_type", "faults" ...).
inline Json generic_device(int bus, int slot, unsigned vendor_id, unsigned device_id, unsigned base_class = 0x02,
                           unsigned subclass = 0x00, const Json& extra = Json::object()) {
    Json d = {{"kind", "generic"},
              {"bus", bus},
              {"slot", slot},
              {"vendor_id", json_hex(vendor_id)},
              {"device_id", json_hex(device_id)},
              {"class", json_hex(base_class)},
              {"subclass", json_hex(subclass)}};
    d.update(extra);
    return d;
}

// A description with these devices and, when given, these PCI BIOS
// settings.
inline Json machine_with(const std::vector<Json>& devices, const Json& bios = Json::object()) {
    Json m = {{"devices", Json(devices)}};
    if (!bios.empty()) m["bios"] = bios;
    return m;
}

// Writes the description into `folder` (made when missing) and powers the
// machine on; the simulator's message when it cannot be opened.
inline posix::Result<std::unique_ptr<machine::Machine>> open_described(const std::filesystem::path& folder,
                                                                       const Json& description) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / machine::sim::description_file_name;
    std::ofstream(path) << description.dump(2);
    return machine::sim::open_sim_machine(path);
}

}  // namespace test_support
