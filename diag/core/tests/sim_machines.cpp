#include "diag/core/tests/sim_machines.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "machine/sim/sim_machine.h"

namespace diag::core::testing {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

json t720x_board(int slot, const json& more) {
    json board = {{"kind", "t720x"}, {"slot", slot}, {"nvram", {{"part", "24C02"}}}};
    board.update(more);
    return board;
}

json generic_device(int slot, std::uint8_t base_class, std::uint8_t sub_class, json bars) {
    return {{"kind", "generic"}, {"slot", slot},           {"vendor_id", "0x5A11"},
            {"device_id", hex(static_cast<unsigned>(slot))}, {"class", hex(base_class)},
            {"subclass", hex(sub_class)}, {"bars", std::move(bars)}};
}

std::unique_ptr<machine::Machine> SimMachineTest::open(const json& devices, const json& more) {
    // Each machine of a test in a folder of its own, so that boards' nvRAM
    // files never meet.
    const std::filesystem::path folder = folder_.path() / std::to_string(opened_++);
    std::filesystem::create_directories(folder);
    json description = more;
    description["devices"] = devices;
    const std::filesystem::path file = folder / machine::sim::description_file_name;
    std::ofstream(file) << description.dump(2);
    auto opened = machine::sim::open_sim_machine(file);
    EXPECT_TRUE(opened) << opened.error();
    return opened ? std::move(opened).value() : nullptr;
}

Board SimMachineTest::open_board(const json& board_keys, const json& more) {
    m = open(json::array({t720x_board(board_slot, board_keys)}), more);
    return m ? board_at(*m, {0, devfn_of(board_slot)}) : Board{};
}

}  // namespace diag::core::testing
