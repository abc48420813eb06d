#pragma once
// Simulated PCs for the engine's tests, made from a few lines of JSON in a
// test's own folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "diag/core/board.h"
#include "machine/machine.h"
#include "testing/sim_descriptions.h"
#include "testing/temp_folder.h"

namespace diag::core::testing {

using json = test_support::Json;
using test_support::blank_board;
using test_support::generic_device;
using test_support::json_hex;

inline constexpr int board_slot = 5;

class SimMachineTest : public ::testing::Test {
protected:
    // A machine with these devices; `more` adds keys beside them (bios,
    // dma_buffer ...).
    std::unique_ptr<machine::Machine> open(const std::vector<json>& devices, const json& more = json::object());
    // Opens `m` with one board at board_slot, with `board_keys` as for
    // blank_board and `more` as for open; the board as found there.
    Board open_board(const json& board_keys = json::object(), const json& more = json::object());

    std::unique_ptr<machine::Machine> m;

private:
    test_support::TempFolder folder_;
    int opened_ = 0;
};

constexpr std::uint8_t devfn_of(int slot) { return static_cast<std::uint8_t>(slot << 3); }

}  // namespace diag::core::testing
