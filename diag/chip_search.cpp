#include "diag/chip_search.h"

#include "diag/console.h"
#include "diag/core/board.h"
#include "diag/core/chip_search.h"
#include "diag/pci_bios.h"
#include "diag/state.h"

namespace diag {

namespace {

bool is_yes(std::uint8_t ch) { return ch == 'y' || ch == 'Y'; }
bool is_no(std::uint8_t ch) { return ch == 'n' || ch == 'N'; }

// Waits for Y or N, ignoring every other key. N ends the program, with the
// console's background set back to black for whatever runs next.
void yes_or_end() {
    for (;;) {
        const std::uint8_t ch = wait_char();
        if (is_yes(ch)) return;
        if (is_no(ch)) {
            put_text("\x1b[40m");
            exit_program();
        }
    }
}

void ask_for_ids() {
    TargetChip& chip = state.target_chip;
    put_text("\r\n");
    put_text("Enter Vendor ID : ");
    chip.vendor_id = static_cast<std::uint16_t>(read_hex_entry(4).value);
    put_text("\r\n");
    put_text("Enter Device ID : ");
    chip.device_id = static_cast<std::uint16_t>(read_hex_entry(4).value);
    put_text("\r\n\r\n");
}

}  // namespace

bool read_id_file() {
    // A file that cannot be opened is as good as none: the defaults follow.
    const core::IdFile file = core::read_id_file(core::id_file_name);
    if (file.status == core::IdFileStatus::missing) return false;
    if (file.status == core::IdFileStatus::unreadable) {
        put_text("\r\n");
        put_text("Error reading idfile.doc.");
        put_text("\r\n");
        return false;
    }
    state.target_chip.vendor_id = file.ids.vendor_id;
    state.target_chip.device_id = file.ids.device_id;
    return true;
}

void find_target_chip() {
    TargetChip& chip = state.target_chip;
    put_text("Searching for KELD PCI Linkwright...\n\r");
    if (!read_id_file()) {
        put_text("Using default VID & DID for KELD PCI Linkwright...");
        put_text("\r\n\r\n");
        const core::ChipIds defaults = core::default_chip_ids();
        chip.vendor_id = defaults.vendor_id;
        chip.device_id = defaults.device_id;
    }

    for (;;) {
        const core::FindResult result = core::find_chip(hardware(), {chip.vendor_id, chip.device_id});
        if (result.found()) {
            chip.bus = result.address.bus;
            chip.devfn = result.address.devfn;
            chip.io_base = core::io_base_of(read_config_dword(core::base_address_0));
            chip.found = true;
            put_text("PCI Linkwright found.\n\r");
            put_text("\r\n");
            return;
        }
        if (result.status == machine::pci::device_not_found) {
            put_text("KELD PCI Device was not found!\n\r");
            put_text("\r\n");
            put_text("Should I try a different VID/DID? (Y/N)");
            yes_or_end();
            ask_for_ids();
        } else if (result.status == machine::pci::bad_vendor_id) {
            put_text("Bad Vendor ID!\n\r");
            put_text("Press any key...");
            yes_or_end();
            // The device the configuration calls address now: after the
            // listing, the last device it showed.
            chip.vendor_id = read_config_word(0x00);
        } else {
            // Nothing else can be done without a chip, and every menu
            // item needs one: say what the BIOS answered and stop.
            put_text("PCI BIOS error ");
            print_hex2(result.status);
            put_text("h while searching for the device.\r\n");
            put_text("Press any key...");
            wait_char();
            exit_program();
        }
    }
}

void build_port_table() {
    TargetChip& chip = state.target_chip;
    chip.badr0 = read_config_dword(core::base_address_0);
    // From the I/O base the search found, as every later screen takes it.
    chip.ports = core::operation_ports(chip.io_base);
}

}  // namespace diag
