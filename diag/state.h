#pragma once
// Everything pcidiag holds while it runs, in one record that pcidiag_main
// makes afresh: the display and machine it works on, the console, and the
// chip under test.
#include <array>
#include <cstdint>
#include <optional>

#include "diag/ansi_console.h"
#include "diag/core/board.h"
#include "diag/core/pci_bios.h"
#include "diag/diagnostic_log.h"
#include "diag/screen_text.h"
#include "machine/machine.h"
#include "screen/display.h"

namespace diag {

// Indexes into TargetChip::ports, in the order of the chip's PCI-side
// operation registers.
namespace op = core::op;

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
    core::OperationPorts ports{};
    bool found = false;
};

// What one diagnostics run counts and keeps open; made afresh at its start.
struct DiagnosticRun {
    std::array<std::uint8_t, 4> lane_errors{};  // OMB Test 1 byte errors by byte lane
    std::uint8_t omb_test_1_errors = 0;
    std::uint8_t omb_test_2_errors = 0;  // 0 or 1: the test stops at its first error
    std::uint8_t fifo_errors = 0;
    DiagnosticLog log;
    // Whether the user has been told that errors cannot be logged.
    bool told_log_unwritable = false;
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

    // The add-on cell of the operation register screen last read, written
    // or refreshed; it outlives the screen.
    ScreenCell addon_cursor{24, 30};
    // The diagnostics' pattern buffer, which the chip reads as a bus
    // master: taken from the machine at the first run and kept, since the
    // machine hands out each buffer once.
    machine::DmaBuffer pattern_buffer;
    DiagnosticRun diagnostics;
};

// The one instance; reset_state gives a fresh one for each run.
extern State state;

void reset_state(screen::Display& display, machine::Machine& machine);

inline machine::Machine& hardware() { return *state.machine; }
// The I/O port of a PCI-side operation register (op::).
inline std::uint16_t operation_port(int index) { return state.target_chip.ports[static_cast<std::size_t>(index)]; }
// The device every configuration access goes to now.
inline core::PciAddress target_address() { return {state.target_chip.bus, state.target_chip.devfn}; }
// The chip under test as the engine takes it: its ports as found at
// start-up, whatever its BADR0 has been changed to since.
inline core::Board target_board() {
    const TargetChip& chip = state.target_chip;
    return {target_address(), chip.badr0, chip.ports};
}

}  // namespace diag
