#pragma once
// Program tests of the device commands: promkit on simulated PCs with the
// boards and devices each test describes, in the test's own folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/core/tests/sim_descriptions.h"
#include "program_fixture.h"

namespace builder::testing {

using core::testing::generic_device;
using core::testing::Json;
using core::testing::machine_with;
using core::testing::t720x_board;

class DeviceProgramTest : public ProgramTest {
protected:
    // Powers on the machine `description` gives; its nvRAM files lie in
    // machine_folder().
    void open_described(const Json& description) {
        machine.reset();
        std::filesystem::create_directories(machine_folder());
        std::string error;
        machine = core::testing::open_described(machine_folder(), description, error);
        ASSERT_TRUE(machine) << error;
        description_ = description;
    }
    // The same machine powered on again, as the next run finds it.
    void power_on_again() { open_described(description_); }

    std::filesystem::path machine_folder() const { return folder.path() / "machine"; }

    // A board's nvRAM contents, with the machine switched off first so that
    // every write has finished.
    std::vector<std::uint8_t> nvram(const std::string& file = "board.nvram") {
        machine.reset();
        return core::testing::file_bytes(machine_folder() / file);
    }
    void fill_nvram(const std::vector<std::uint8_t>& bytes, const std::string& file = "board.nvram") {
        std::filesystem::create_directories(machine_folder());
        core::testing::write_file_bytes(machine_folder() / file, bytes);
    }

private:
    Json description_;
};

}  // namespace builder::testing
