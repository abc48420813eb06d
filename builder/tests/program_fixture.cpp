/*
 * Runs promkit to its end on a simulated machine, with keys queued beforehand, and keeps the
 * screen of each key wait for checking afterwards.
 */
#include "program_fixture.h"

#include "builder/promkit.h"
#include "builder/state.h"
#include "kit/video.h"
#include "testing/sim_descriptions.h"

namespace builder::testing {

void ProgramTest::SetUp() { display.record_key_waits(true); }

// The machine goes last, after the state, which can point to it.
void ProgramTest::TearDown() {
    kit::reset();
    builder::reset_state();
    machine.reset();
}

void ProgramTest::open_machine(std::uint32_t free_memory) {
    test_support::Json description = test_support::machine_with({});
    description["free_memory"] = free_memory;
    // A failed open leaves the previous `machine` in place.
    auto opened = test_support::open_described(folder.path() / "machine", description);
    ASSERT_TRUE(opened) << opened.error();
    machine = std::move(opened).value();
}

int ProgramTest::run_promkit(const std::vector<std::string>& arguments, machine::Machine* on) {
    if (!on) {
        // A machine opened by the test or an earlier run is used again.
        if (!machine) open_machine();
        on = machine.get();
    }
    // The program name comes first, so {"-q"} gives a count of 2.
    std::vector<const char*> argv{"promkit"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return run_program([&] { promkit_main(display, *on, static_cast<int>(argv.size()), argv.data()); });
}

void ProgramTest::fresh_kit() {
    builder::reset_state();
    builder::state.display = &display;
    kit::attach_display(display);
    kit::init_video();
}

const screen::TextScreen& ProgramTest::wait_screen(std::size_t n) const {
    // Static, because a reference to it is returned: after 3 waits, n = 3 records a failure and
    // yields this blank screen.
    static const screen::TextScreen none;
    const auto& waits = display.key_wait_screens();
    if (n >= waits.size()) {
        ADD_FAILURE() << "no key wait " << n << " (only " << waits.size() << ")";
        return none;
    }
    return waits[n];
}

}  // namespace builder::testing
