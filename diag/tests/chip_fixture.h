#pragma once
// Program tests of the register screens and the diagnostics: pcidiag on a
// simulated PC with one T720x board (slot 5), reached through a
// TamperingMachine, with keys scripted from the main menu on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "sim_fixture.h"
#include "tampering_machine.h"

namespace diag::testing {

inline constexpr int board_slot = 5;
inline constexpr std::uint8_t board_devfn = board_slot << 3;

class ChipTest : public SimTest {
protected:
    // Each opening starts a test over: a new machine and a new display.
    // The default machine (its board maps the add-on side), the board with
    // the faults given (as the description names them) if any.
    void open_default_board(const json& board_faults = json::object());
    // A machine with only the board, `board` holding keys beside kind and
    // slot (addon_ports, faults ...), and `machine_keys` the description's
    // other keys (dma_buffer ...).
    void open_board(const json& board, const json& machine_keys = json::object());

    // Runs pcidiag through the banner and the start-up scan, then `keys`
    // from the main menu on; the exit status, or -1 when the keys ran out.
    int run(const std::vector<std::uint16_t>& keys);
    // The screen as it stood when pcidiag waited for `keys[index]`.
    const screen::TextScreen& screen_at(std::size_t index) const;

    // A fresh state on the machine with the chip found and its ports
    // known, for tests that call one procedure on its own.
    void prepare_chip();

    // The chip's operation registers and its configuration space, reached
    // past the tampering.
    std::uint32_t io_base();
    std::uint16_t port(std::uint16_t offset) { return static_cast<std::uint16_t>(io_base() + offset); }
    std::uint32_t chip_in32(std::uint16_t offset) { return machine->in32(port(offset)); }
    void chip_out32(std::uint16_t offset, std::uint32_t value) { machine->out32(port(offset), value); }
    std::uint32_t chip_config(std::uint8_t offset) { return config_dword(0, board_devfn, offset); }

    // Writes made with `width` bytes to `port_number`, in order, from the
    // main menu on.
    std::vector<std::uint32_t> writes_to(std::uint16_t port_number, unsigned width) const;
    // The values of configuration writes to the chip of PCI BIOS function
    // `function` at `offset`, from the main menu on.
    std::vector<std::uint32_t> config_writes(std::uint8_t function, std::uint8_t offset) const;

    std::unique_ptr<TamperingMachine> tampering;

private:
    void start_over();
};

// Keys for typing a text.
inline std::vector<std::uint16_t> typed(std::string_view text) { return screen::key::of_text(text); }
// Joins key lists.
std::vector<std::uint16_t> keys_of(std::initializer_list<std::vector<std::uint16_t>> parts);

// The text of a screen row from `column` (both from 0), `length` long.
std::string cells(const screen::TextScreen& screen, int row, int column, int length);

}  // namespace diag::testing
