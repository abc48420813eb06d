#pragma once
// Program tests on the simulated PC: each test runs in a fresh temporary
// folder (the current directory, where pcidiag looks for its files) with a
// machine described there.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "screen/headless_display.h"
#include "screen/text_screen.h"
#include "testing/program_run.h"
#include "testing/screen_checks.h"
#include "testing/sim_descriptions.h"
#include "testing/step_display.h"
#include "testing/temp_folder.h"

namespace diag::testing {

using json = test_support::Json;
using test_support::blank_board;
using test_support::generic_device;
using test_support::json_hex;
using test_support::machine_with;
using test_support::run_program;

// A display that also notes, at each key wait, how many screens it had
// been shown by then, and tells `on_key_wait` (when set) which wait it is.
class CountingDisplay : public test_support::StepDisplay {
public:
    std::uint16_t read_key() override {
        if (on_key_wait) on_key_wait(presents_at_waits.size());
        presents_at_waits.push_back(presents());
        return StepDisplay::read_key();
    }
    std::vector<std::size_t> presents_at_waits;
    std::function<void(std::size_t)> on_key_wait;
};

class SimTest : public ::testing::Test {
protected:
    // Opens the machine a description gives (written into the test folder).
    void open_machine(const json& description);
    void open_default_machine();
    void write_file(const std::string& name, const std::string& bytes);

    // Runs pcidiag to its end (on the test's machine, or on `on`); the exit
    // status, or -1 (with a failure) when the keys ran out first.
    int run_pcidiag() { return run_pcidiag(*machine); }
    int run_pcidiag(machine::Machine& on);
    // Makes the diagnostics' state fresh on this machine and display, for
    // tests that call one step of the start-up on its own; run_program runs
    // such a step to wherever it ends.
    void fresh_state();

    // A configuration register of a device, read through the PCI BIOS.
    std::uint32_t config_dword(std::uint8_t bus, std::uint8_t devfn, std::uint8_t offset);
    std::uint16_t config_word(std::uint8_t bus, std::uint8_t devfn, std::uint8_t offset);

    // The console's screen as it stands now.
    const screen::TextScreen& screen_now() const;

    // The test's own folder, the current directory while the test runs. It
    // is declared first so that it goes last, after the machine whose files
    // lie in it.
    test_support::CurrentFolder folder;
    std::unique_ptr<machine::Machine> machine;
    CountingDisplay display;
};

using test_support::row_starting_with;
using test_support::screen_has;
using test_support::screen_rows;

}  // namespace diag::testing
