#pragma once
// Descriptions of simulated PCs for the device tests: T720x boards and
// generic devices put together as the tests need them, and the machine
// opened from them in a folder of the test's own.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "machine/sim/sim_machine.h"

namespace builder::core::testing {

using Json = nlohmann::json;

inline std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// A T720x board whose nvRAM lives in `file` beside the description.
// `extra` adds or replaces board keys ("badr0", "faults" ...).
inline Json t720x_board(const std::string& part, int slot = 5, const std::string& file = "board.nvram",
                        const Json& extra = Json::object()) {
    Json board = {{"kind", "t720x"}, {"slot", slot}, {"nvram", {{"part", part}, {"file", file}}}};
    board.update(extra);
    return board;
}

inline Json generic_device(int bus, int slot, unsigned vendor_id, unsigned device_id, unsigned base_class = 0x02,
                           unsigned subclass = 0x00, const Json& extra = Json::object()) {
    Json d = {{"kind", "generic"},         {"bus", bus},
              {"slot", slot},              {"vendor_id", hex(vendor_id)},
              {"device_id", hex(device_id)}, {"class", hex(base_class)},
              {"subclass", hex(subclass)}};
    d.update(extra);
    return d;
}

inline Json machine_with(const std::vector<Json>& devices, const Json& bios = Json::object()) {
    Json m = {{"devices", Json(devices)}};
    if (!bios.empty()) m["bios"] = bios;
    return m;
}

// Writes the description into `folder` and powers the machine on; null
// with `error` set when it cannot be opened.
inline std::unique_ptr<machine::Machine> open_described(const std::filesystem::path& folder, const Json& description,
                                                        std::string& error) {
    const auto path = folder / machine::sim::description_file_name;
    std::ofstream(path) << description.dump(2);
    auto opened = machine::sim::open_sim_machine(path);
    if (!opened) {
        error = opened.error();
        return nullptr;
    }
    return std::move(*opened);
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace builder::core::testing
