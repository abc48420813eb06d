#pragma once
// Program tests of the device commands: promkit on simulated PCs with the
// boards and devices each test describes, in the test's own folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/core/device/pci_bios_services.h"
#include "builder/core/image/config_image.h"
#include "program_fixture.h"
#include "testing/file_bytes.h"
#include "testing/sim_descriptions.h"

namespace builder::testing {

using test_support::generic_device;
using test_support::Json;
using test_support::machine_with;
using test_support::t720x_board;
using test_support::write_file;

// nvRAM contents with something at every address and an image at 40h of
// other IDs (vendor 1111h, device 2222h) than promkit's default image.
inline std::vector<std::uint8_t> other_image_nvram(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 5 + 3);
    core::ConfigImage image = core::default_image;
    image.vendor_id = 0x1111;
    image.device_id = 0x2222;
    const core::ImageBytes b = core::image_bytes(image);
    std::copy(b.begin(), b.end(), bytes.begin() + 0x40);
    return bytes;
}

// A fault of the board and the error box it brings, if any.
struct BoardFault {
    Json faults;
    const char* error_box;
};

// What stops a transfer in either direction.
inline std::vector<BoardFault> transfer_faults() {
    return {
        {{{"badr0_misplaced", "below_a0000"}}, "Invalid Memory Base Address"},
        {{{"badr0_misplaced", "above_1mb"}}, "Unable to handle operation registers above 1MB"},
        {{{"nvram_stuck_busy", true}}, nullptr},
    };
}

class DeviceProgramTest : public ProgramTest {
protected:
    // Powers on the machine `description` gives; its nvRAM files lie in
    // machine_folder().
    void open_described(const Json& description) {
        machine.reset();
        auto opened = test_support::open_described(machine_folder(), description);
        ASSERT_TRUE(opened) << opened.error();
        machine = std::move(opened).value();
        description_ = description;
    }
    // The same machine powered on again, as the next run finds it.
    void power_on_again() { open_described(description_); }

    // Device and vendor ID of the board in slot 5, as the chip answers them.
    std::uint32_t board_ids() {
        std::uint32_t ids = 0;
        EXPECT_EQ(core::bios_read_cfg_dword(*machine, 0, 5 << 3, 0x00, &ids), 0);
        return ids;
    }

    std::filesystem::path machine_folder() const { return folder.path() / "machine"; }

    // A board's nvRAM contents, with the machine switched off first so that
    // every write has finished.
    std::vector<std::uint8_t> nvram(const std::string& file = "board.nvram") {
        machine.reset();
        return test_support::file_bytes(machine_folder() / file);
    }
    void fill_nvram(const std::vector<std::uint8_t>& bytes, const std::string& file = "board.nvram") {
        std::filesystem::create_directories(machine_folder());
        write_file(machine_folder() / file, bytes);
    }

private:
    Json description_;
};

}  // namespace builder::testing
