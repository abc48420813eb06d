#include "program_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "builder/promkit.h"
#include "builder/state.h"
#include "kit/video.h"
#include "machine/sim/sim_machine.h"

namespace builder::testing {

void ProgramTest::SetUp() { display.record_key_waits(true); }

void ProgramTest::TearDown() {
    kit::reset();
    builder::reset_state();
    machine.reset();
}

void ProgramTest::open_machine(std::uint32_t free_memory) {
    const std::filesystem::path machine_folder = folder.path() / "machine";
    std::filesystem::create_directories(machine_folder);
    const std::filesystem::path file = machine_folder / machine::sim::description_file_name;
    const nlohmann::json description = {{"free_memory", free_memory}, {"devices", nlohmann::json::array()}};
    std::ofstream(file) << description.dump(2);
    auto opened = machine::sim::open_sim_machine(file);
    ASSERT_TRUE(opened) << opened.error();
    machine = std::move(opened).value();
}

int ProgramTest::run_promkit(const std::vector<std::string>& arguments, machine::Machine* on) {
    if (!on) {
        if (!machine) open_machine();
        on = machine.get();
    }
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
    static const screen::TextScreen none;
    const auto& waits = display.key_wait_screens();
    if (n >= waits.size()) {
        ADD_FAILURE() << "no key wait " << n << " (only " << waits.size() << ")";
        return none;
    }
    return waits[n];
}

::testing::AssertionResult attrs_are(const screen::TextScreen& s, int row, int col, int count, std::uint8_t attr) {
    for (int c = col; c < col + count; ++c) {
        if (s.at(row, c).attr != attr) {
            char what[96];
            std::snprintf(what, sizeof what, "cell %d,%d has attribute %02Xh, not %02Xh", row, c, s.at(row, c).attr, attr);
            return ::testing::AssertionFailure() << what << "\n" << s.dump();
        }
    }
    return ::testing::AssertionSuccess();
}

bool screen_has(const screen::TextScreen& s, const std::string& text) {
    for (int r = 0; r < screen::rows; ++r) {
        if (s.row_text(r).find(text) != std::string::npos) return true;
    }
    return false;
}

::testing::AssertionResult same_cells(const screen::TextScreen& a, const screen::TextScreen& b) {
    for (int r = 0; r < screen::rows; ++r) {
        for (int c = 0; c < screen::columns; ++c) {
            if (!(a.at(r, c) == b.at(r, c))) {
                char what[128];
                std::snprintf(what, sizeof what, "cell %d,%d: %02X/%02X against %02X/%02X", r, c, a.at(r, c).ch,
                              a.at(r, c).attr, b.at(r, c).ch, b.at(r, c).attr);
                return ::testing::AssertionFailure() << what << "\n" << a.dump() << "\n" << b.dump();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace builder::testing
