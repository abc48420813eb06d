#pragma once
// The machines the benchmarks run on: what `t720x-sim make` gives a user
// (the default machine's host bridge, ISA bridge and VGA card, and its
// boards from slot 5 of bus 0 up and on to bus 1), and machines of many
// devices with a board behind them all.
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "machine/sim/description.h"
#include "machine/sim/sim_machine.h"
#include "tools/t720x_sim/board_place.h"
#include "tools/t720x_sim/t720x_sim.h"

namespace bench_support {

inline void clear_folder(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

// `t720x-sim make FOLDER --boards N --part PART` in a cleared folder; the
// description's path.
inline std::filesystem::path made_machine(const std::filesystem::path& folder, int boards, const std::string& part) {
    clear_folder(folder);
    std::ostringstream out, err;
    if (t720x_sim::run_t720x_sim({"make", folder.string(), "--boards", std::to_string(boards), "--part", part}, out,
                                 err) != 0) {
        throw std::runtime_error("t720x-sim make: " + err.str());
    }
    return folder / machine::sim::description_file_name;
}

// Where made_machine puts its last board: bus and slot.
inline std::pair<int, int> last_made_board(int boards) {
    const machine::sim::PciLocation at = t720x_sim::made_board_location(static_cast<unsigned>(boards - 1));
    return {at.bus, at.slot};
}

// A description of `devices` generic functions (eight to a slot, each
// with a 4 KB memory BAR above 1 MB unless `bars` is false, when they give
// their place and IDs alone) filling the buses from bus 0, then one T720x
// board with a blank 24C02 behind them all, mapping its add-on side. The
// JSON text, as a user's file would hold it.
inline std::string crowded_machine_text(int devices, bool bars = true) {
    std::string text = R"({"bios": {"last_bus": )" + std::to_string((devices + 255) / 256) + R"(}, "devices": [)";
    for (int i = 0; i < devices; ++i) {
        const int bus = i / 256, slot = i / 8 % 32, function = i % 8;
        text += R"({"kind": "generic", "bus": )" + std::to_string(bus) + R"(, "slot": )" + std::to_string(slot) +
                R"(, "function": )" + std::to_string(function) + R"(, "vendor_id": "0x5A11", "device_id": )" +
                std::to_string(i % 0x10000) + R"(, "class": "0x02", "header_type": ")" +
                (function == 0 ? "0x80" : "0x00") +
                (bars ? R"(", "bars": [{"type": "memory", "size": 4096}]},)" : R"("},)");
    }
    text += R"({"kind": "t720x", "bus": )" + std::to_string((devices + 255) / 256) +
            R"(, "slot": 5, "addon_ports": true, "nvram": {"part": "24C02", "file": "board.nvram"}}]})";
    return text;
}

}  // namespace bench_support
