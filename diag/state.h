#pragma once
// Everything pcidiag holds while it runs, in one record that pcidiag_main
// makes afresh: the display and machine it works on, the console, and the
// chip under test.
#include <array>
#include <cstdint>
#include <optional>

#include "diag/ansi_console.h"
#include "machine/machine.h"
#include "screen/display.h"

namespace diag {

// Indexes into TargetChip::ports, in the order of the chip's PCI-side
// operation registers (each four bytes above the one before).
namespace op {
inline constexpr int omb1 = 0;
inline constexpr int omb2 = 1;
inline constexpr int omb3 = 2;
inline constexpr int omb4 = 3;
inline constexpr int imb1 = 4;
inline constexpr int imb2 = 5;
inline constexpr int imb3 = 6;
inline constexpr int imb4 = 7;
inline constexpr int fifo = 8;
inline constexpr int mwar = 9;
inline constexpr int mwtcr = 10;
inline constexpr int mrar = 11;
inline constexpr int mrtcr = 12;
inline constexpr int mbef = 13;
inline constexpr int intcsr = 14;
inline constexpr int bmcsr = 15;
inline constexpr int count = 16;
}  // namespace op

// The chip under test. bus and devfn are also the device every configuration
// access goes to: while the start-up listing runs they hold the device being
// listed, and the chip search sets them to the chip.
struct TargetChip {
    std::uint8_t bus = 0;
    std::uint8_t devfn = 0;  // device in bits 7..3, function in bits 2..0
    std::uint16_t vendor_id = 0;
    std::uint16_t device_id = 0;
    std::uint32_t badr0 = 0;
    std::uint32_t io_base = 0;  // BADR0 with bit 0 cleared
    // I/O port of each operation register (see op::), the low 16 bits of
    // io_base + 4 * index. Valid only once `found` is set.
    std::array<std::uint16_t, op::count> ports{};
    bool found = false;
};

struct State {
    // Both belong to the caller of pcidiag_main and outlive the run.
    screen::Display* display = nullptr;
    machine::Machine* machine = nullptr;

    AnsiConsole console;
    // Something was drawn since the display last saw the screen.
    bool screen_changed = true;
    // The scan code of an extended key whose first byte (00h) wait_key has
    // already handed out.
    std::optional<std::uint8_t> pending_scan;

    TargetChip target_chip;
};

// The one instance; reset_state gives a fresh one for each run.
extern State state;

void reset_state(screen::Display& display, machine::Machine& machine);

}  // namespace diag
