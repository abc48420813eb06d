#pragma once
// A test station's run over a line of boards: every board's checks in the
// order of the check table, the quick ones board after board, the ones
// that wait on the chips (the FIFO loop-back with its bus-master read, the
// nvRAM read back) for all boards side by side, so that a line of boards
// takes little longer than one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "builder/core/image/config_image.h"
#include "machine/machine.h"
#include "tools/t720x/board_checks.h"

namespace t720x {

struct StationPlan {
    // Identity and BARs are compared with this image when there is one.
    const builder::core::ConfigImage* image = nullptr;
    // The nvRAM check, when asked: the content the parts must hold, its
    // length and the part (an index into NvramDeviceTable). The bytes read
    // back are those a write of this content makes.
    std::span<const std::uint8_t> nvram_content;
    std::uint32_t nvram_length = 0;
    std::optional<std::size_t> part;
};

struct BoardReport {
    builder::core::PciDevice device;
    // Why the board was refused before any check (the machine never writes
    // it); empty when it was tested.
    std::string refusal;
    std::vector<CheckResult> checks;  // in the check table's order, those the plan asks
    bool passed() const;
};

// One report per board, in the boards' order. A check the machine refuses
// what it needs (a machine failure) fails with the reason; the other checks
// and boards go on.
std::vector<BoardReport> run_station(machine::Machine& m, std::span<const builder::core::PciDevice> boards,
                                     const StationPlan& plan);

}  // namespace t720x
