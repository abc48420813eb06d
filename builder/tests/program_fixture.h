#pragma once
// Program tests of promkit: each test runs in a fresh temporary folder (the
// current directory, where promkit looks for its files) on a simulated PC
// described there, with keys from a script.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "screen/headless_display.h"
#include "screen/text_screen.h"
#include "testing/program_run.h"
#include "testing/screen_checks.h"
#include "testing/step_display.h"
#include "testing/temp_folder.h"

namespace builder::testing {

using test_support::run_program;

using machine::default_free_memory;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A machine without PCI devices and with this much free memory.
    void open_machine(std::uint32_t free_memory = default_free_memory);

    // Runs promkit with these arguments (after the program name) to its
    // end on `on` (the test's machine when none is given): the exit status,
    // or -1 (with a failure) when the keys ran out.
    int run_promkit(const std::vector<std::string>& arguments = {}, machine::Machine* on = nullptr);
    // Starts the kit and the builder's state afresh on this display, for
    // tests of one service on its own.
    void fresh_kit();

    void keys(const std::vector<std::uint16_t>& k) { display.add_keys(k); }
    // The screen at the n-th key wait (0 the first).
    const screen::TextScreen& wait_screen(std::size_t n) const;
    std::size_t wait_count() const { return display.key_wait_screens().size(); }

    // Declared first, so that it is the last to go.
    test_support::CurrentFolder folder;
    std::unique_ptr<machine::Machine> machine;
    test_support::StepDisplay display;
};

using test_support::attrs_are;
using test_support::same_cells;
using test_support::screen_has;

}  // namespace builder::testing
