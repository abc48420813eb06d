#pragma once
// Everything promkit holds for a run, as plain data in one global instance.
// promkit_main starts from a fresh State, so no run sees another's leftovers.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "builder/core/device/device_scan.h"
#include "builder/core/image/config_image.h"
#include "builder/core/image/nvram_content.h"
#include "kit/video.h"
#include "machine/machine.h"
#include "screen/display.h"

namespace builder {

// The devices found at start-up (function 0 only); the scan ends the
// program when it confirms max_pci_devices of them.
using core::max_pci_devices;
using core::PciDevice;

inline constexpr const char* default_image_file_name = "NVRAM.HEX";

struct State {
    // The live image every command works on.
    core::ConfigImage ConfigImage = core::default_image;
    // The block is allocated by start-up, sized from the free memory.
    core::NvramContent NvramContent;
    std::array<PciDevice, max_pci_devices> PciDeviceTable{};
    std::uint16_t PciDeviceCount = 0;
    // Index into PciDeviceTable of the device chosen last.
    std::uint16_t SelectedDevice = 0;
    // Taken before a file load or a device write, put back when it fails.
    core::ConfigImage ConfigImageBackup = core::default_image;
    // The whole path, however long: a cut one would name another file.
    std::string ImageFileName = default_image_file_name;
    // The load-location menu's choice, kept from one load to the next:
    // 1 "PCI Device", 2 "File", 0 "Exit Menu".
    int load_location = 1;

    // The whole screen and the cursor as they were when the program started;
    // quit_program puts them back.
    std::unique_ptr<kit::ScreenCopy> saved_screen;
    int saved_cursor_row = 0;
    int saved_cursor_column = 0;
    // Kit handles of the two windows that commands hide while they run.
    int main_menu_window = 0;
    int welcome_window = 0;
    // The Edit Menu's window, which the editors hide while they run, and the
    // Base Address Menu's, which the base address editor hides; each is 0
    // while its menu is not up.
    int edit_menu_window = 0;
    int base_address_menu_window = 0;
    // The run's display and machine, both the caller's.
    screen::Display* display = nullptr;
    machine::Machine* machine = nullptr;
    // What error_exit printed, so that main can print it again once the
    // terminal has been given back.
    std::string exit_message;
};

extern State state;

// A fresh State: default image, no content block, no devices.
void reset_state();

}  // namespace builder
