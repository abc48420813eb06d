/*
 * Sets up the simulated PC a test asks for, runs pcidiag on it and looks at device registers and
 * the console. Descriptions are written into the test's folder and opened from there. A machine
 * must be open before registers are read or the state is made fresh, since both go through the
 * machine pointer.
 */
#include "sim_fixture.h"

#include <fstream>

#include "diag/pcidiag.h"
#include "diag/state.h"
#include "machine/sim/sim_machine.h"

namespace diag::testing {

void SimTest::open_machine(const json& description) {
    auto opened = test_support::open_described(folder.path() / "machine", description);
    ASSERT_TRUE(opened) << opened.error();
    machine = std::move(opened).value();
}

void SimTest::open_default_machine() {
    const auto written = machine::sim::write_default_machine(folder.path() / "machine");
    ASSERT_TRUE(written) << written.error();
    auto opened = machine::sim::open_sim_machine(*written);
    ASSERT_TRUE(opened) << opened.error();
    machine = std::move(opened).value();
}

void SimTest::write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
}

int SimTest::run_pcidiag(machine::Machine& on) {
    return run_program([&] { pcidiag_main(display, on); });
}

void SimTest::fresh_state() { reset_state(display, *machine); }

std::uint32_t SimTest::config_dword(std::uint8_t bus, std::uint8_t devfn, std::uint8_t offset) {
    machine::Regs regs;
    regs.set_ah(machine::pci::function_id);
    regs.set_al(machine::pci::read_config_dword);
    regs.set_bh(bus);
    regs.set_bl(devfn);
    regs.set_di(offset);
    machine->pci_bios(regs);
    EXPECT_FALSE(regs.carry);
    return regs.ecx;
}

// Reads the whole dword around the word: for offset 06h it reads 04h and shifts right by 16 bits.
// The word must not cross a dword, as offset 07h would leave only one byte.
std::uint16_t SimTest::config_word(std::uint8_t bus, std::uint8_t devfn, std::uint8_t offset) {
    return static_cast<std::uint16_t>(config_dword(bus, devfn, static_cast<std::uint8_t>(offset & ~3)) >>
                                      (8 * (offset & 3)));
}

const screen::TextScreen& SimTest::screen_now() const { return state.console.screen(); }

}  // namespace diag::testing
