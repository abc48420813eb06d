/*
 * Opens a simulated machine, wraps it in a TamperingMachine and runs either the whole program with
 * scripted keys or just the chip search. The program works through the wrapper, whose records of
 * port writes and BIOS calls are filtered here for the tests. A board must be opened before
 * anything else is called.
 */
#include "chip_fixture.h"

#include "diag/chip_search.h"
#include "diag/state.h"
#include "machine/sim/default_machine.h"
#include "machine/sim/description.h"

namespace diag::testing {

void ChipTest::start_over() {
    // The wrapper was built on *machine, so it goes before the machine does.
    tampering.reset();
    machine.reset();
    display = CountingDisplay{};
}

void ChipTest::open_default_board(const json& board_faults) {
    start_over();
    if (board_faults.empty()) {
        open_default_machine();
    } else {
        json description = json::parse(machine::sim::description_text(machine::sim::default_description()));
        for (json& device : description.at("devices")) {
            // Merges by name: a fault given here is added or replaces its namesake, and the
            // board's other faults stay.
            if (device.at("kind") == "t720x") device["faults"].update(board_faults);
        }
        open_machine(description);
    }
    tampering = std::make_unique<TamperingMachine>(*machine);
}

void ChipTest::open_board(const json& board, const json& machine_keys) {
    json device = blank_board(board_slot);
    if (board.is_object()) device.update(board);
    json description = machine_with({device});
    if (machine_keys.is_object()) description.update(machine_keys);
    start_over();
    open_machine(description);
    tampering = std::make_unique<TamperingMachine>(*machine);
}

int ChipTest::run(const std::vector<std::uint16_t>& keys) {
    display.record_key_waits(true);
    // These answer the two "Press any key..." waits, one after the banner and one after the
    // start-up scan.
    display.add_keys({screen::key::space, screen::key::enter});
    display.add_keys(keys);
    // What the start-up scan did is no business of these tests.
    display.on_key_wait = [this](std::size_t wait) {
        if (wait == 2) tampering->forget();
    };
    return run_pcidiag(*tampering);
}

const screen::TextScreen& ChipTest::screen_at(std::size_t index) const {
    // Screens 0 and 1 belong to those two waits, so keys[0] finds its screen at 2; at() throws if
    // the program never waited that far.
    return display.key_wait_screens().at(index + 2);
}

void ChipTest::prepare_chip() {
    reset_state(display, *tampering);
    // A failure here leaves only this method, before the port table is built; the calling test
    // goes on.
    ASSERT_EQ(run_program(find_target_chip), -1);
    build_port_table();
}

// Bit 0 only marks the region as I/O space: D001h gives base D000h. The register is read anew at
// each call.
std::uint32_t ChipTest::io_base() { return chip_config(0x10) & ~std::uint32_t{1}; }

std::vector<std::uint32_t> ChipTest::writes_to(std::uint16_t port_number, unsigned width) const {
    std::vector<std::uint32_t> values;
    for (const PortAccess& w : tampering->writes) {
        if (w.port == port_number && w.width == width) values.push_back(w.value);
    }
    return values;
}

std::vector<std::uint32_t> ChipTest::config_writes(std::uint8_t function, std::uint8_t offset) const {
    std::vector<std::uint32_t> values;
    for (const machine::Regs& call : tampering->bios_calls) {
        if (call.ah() == machine::pci::function_id && call.al() == function && call.di() == offset &&
            call.bh() == 0 && call.bl() == board_devfn) {
            // ECX is returned whole, so for a byte or word write only its low 8 or 16 bits are the
            // value written.
            values.push_back(call.ecx);
        }
    }
    return values;
}

std::vector<std::uint16_t> keys_of(std::initializer_list<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> keys;
    for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

std::string cells(const screen::TextScreen& screen, int row, int column, int length) {
    return screen.row_text(row).substr(static_cast<std::size_t>(column), static_cast<std::size_t>(length));
}

}  // namespace diag::testing
