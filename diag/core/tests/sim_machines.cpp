#include "diag/core/tests/sim_machines.h"

#include <string>

namespace diag::core::testing {

std::unique_ptr<machine::Machine> SimMachineTest::open(const std::vector<json>& devices, const json& more) {
    json description = test_support::machine_with(devices);
    description.update(more);
    // Each machine of a test in a folder of its own, so that boards' nvRAM
    // files never meet.
    auto opened = test_support::open_described(folder_.path() / std::to_string(opened_++), description);
    EXPECT_TRUE(opened) << opened.error();
    return opened ? std::move(opened).value() : nullptr;
}

Board SimMachineTest::open_board(const json& board_keys, const json& more) {
    m = open({blank_board(board_slot, board_keys)}, more);
    return m ? board_at(*m, {0, devfn_of(board_slot)}) : Board{};
}

}  // namespace diag::core::testing
