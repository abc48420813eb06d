#pragma once
// A simulated machine of T720x boards in a test's own folder, and t720x's
// device commands run on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "builder/core/image/config_image.h"
#include "testing/temp_folder.h"
#include "tools/t720x/tests/t720x_run.h"

namespace t720x::testing {

using Json = nlohmann::json;

constexpr int first_slot = 5;

// "00:SS", the place t720x gives a board on bus 0.
inline std::string place(int slot) {
    char text[8];
    std::snprintf(text, sizeof text, "00:%02X", slot);
    return text;
}

inline std::string slot_file(int slot) { return "board" + std::to_string(slot) + ".nvram"; }

class DeviceCommands : public ::testing::Test {
protected:
    // A machine with a network card in slot 3 and `count` T720x boards
    // carrying `part` in slots 5 up, `faults` for the slots it names.
    void make_machine(int count, const std::string& part, const std::map<int, Json>& faults = {}) {
        Json devices = Json::array();
        devices.push_back({{"kind", "generic"}, {"slot", 3}, {"vendor_id", "0x5A11"}, {"device_id", "0x0009"},
                           {"class", "0x02"}, {"subclass", "0x00"}});
        for (int slot = first_slot; slot < first_slot + count; ++slot) {
            Json board = {{"kind", "t720x"}, {"slot", slot}, {"nvram", {{"part", part}, {"file", slot_file(slot)}}}};
            if (faults.count(slot)) board["faults"] = faults.at(slot);
            devices.push_back(board);
        }
        std::ofstream(machine_path()) << Json{{"devices", devices}}.dump(2);
    }
    std::string machine_path() const { return (temp_.path() / "machine.json").string(); }
    std::string path(const std::string& name) const { return (temp_.path() / name).string(); }
    Bytes nvram(int slot) const { return file_bytes(temp_.path() / slot_file(slot)); }

    ToolRun device(std::vector<std::string> args, bool terminal = false) {
        args.insert(args.begin(), {"device"});
        args.insert(args.end(), {"--machine", machine_path()});
        return run(args, terminal);
    }

    // An image file of `size` bytes with the default image, its device ID
    // 7299h (or the IDs given), at 40h.
    std::string image_file(const std::string& name, std::size_t size, unsigned vendor_id = 0x4B4C,
                           unsigned device_id = 0x7299, unsigned seed = 1) {
        Bytes bytes = pattern(size, seed);
        builder::core::ConfigImage image = builder::core::default_image;
        image.vendor_id = static_cast<std::uint16_t>(vendor_id);
        image.device_id = static_cast<std::uint16_t>(device_id);
        const auto b = builder::core::image_bytes(image);
        std::copy(b.begin(), b.end(), bytes.begin() + 0x40);
        write_bytes(path(name), bytes);
        return path(name);
    }

    test_support::TempFolder temp_;
};

}  // namespace t720x::testing
