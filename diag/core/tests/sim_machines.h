#pragma once
// Simulated PCs for the engine's tests, made from a few lines of JSON in a
// test's own folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "machine/machine.h"
#include "testing/temp_folder.h"

namespace diag::core::testing {

using nlohmann::json;

// A T720x board with a blank 24C02, so that the chip takes its built-in
// defaults (vendor 4B4Ch, device 7200h, BADR0 an I/O base); `more` adds keys
// (faults, addon_ports, badr0 ...).
json t720x_board(int slot, const json& more = json::object());
json generic_device(int slot, std::uint8_t base_class, std::uint8_t sub_class, json bars = json::array());

class SimMachineTest : public ::testing::Test {
protected:
    // A machine with these devices; `more` adds keys beside them (bios,
    // dma_buffer ...).
    std::unique_ptr<machine::Machine> open(const json& devices, const json& more = json::object());

private:
    test_support::TempFolder folder_;
    int opened_ = 0;
};

constexpr std::uint8_t devfn_of(int slot) { return static_cast<std::uint8_t>(slot << 3); }

}  // namespace diag::core::testing
