#pragma once
// Simulated PCs for the engine's tests, made from a few lines of JSON in a
// test's own folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <nlohmann/json.hpp>

#include "diag/core/board.h"
#include "machine/machine.h"
#include "testing/temp_folder.h"

namespace diag::core::testing {

using nlohmann::json;

// A T720x board with a blank 24C02, so that the chip takes its built-in
// defaults (vendor 4B4Ch, device 7200h, BADR0 an I/O base); `more` adds keys
// (faults, addon_ports, badr0 ...).
json t720x_board(int slot, const json& more = json::object());
json generic_device(int slot, std::uint8_t base_class, std::uint8_t sub_class, json bars = json::array());
// "0x" and the digits, as descriptions write numbers.
std::string hex(unsigned value);

inline constexpr int board_slot = 5;

class SimMachineTest : public ::testing::Test {
protected:
    // A machine with these devices; `more` adds keys beside them (bios,
    // dma_buffer ...).
    std::unique_ptr<machine::Machine> open(const json& devices, const json& more = json::object());
    // Opens `m` with one board at board_slot, with `board_keys` as for
    // t720x_board and `more` as for open; the board as found there.
    Board open_board(const json& board_keys = json::object(), const json& more = json::object());

    std::unique_ptr<machine::Machine> m;

private:
    test_support::TempFolder folder_;
    int opened_ = 0;
};

constexpr std::uint8_t devfn_of(int slot) { return static_cast<std::uint8_t>(slot << 3); }

}  // namespace diag::core::testing
