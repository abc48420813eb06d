#include "diag/chip_search.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "build_settings.h"
#include "diag/console.h"
#include "diag/pci_bios.h"
#include "diag/state.h"
#include "posix/file_descriptor.h"
#include "posix/whole_io.h"

namespace diag {

namespace {

// A character's value as a hexadecimal digit. Characters are not checked:
// anything up to "9" gives its low four bits, anything above wraps round.
std::uint16_t digit_value(std::uint8_t ch) {
    int value;
    if (ch <= '9') {
        value = ch & 0x0F;
    } else if (ch <= 'F') {
        value = (ch - 0x37) & 0x0F;
    } else {
        value = (ch - 0x57) & 0x0F;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t four_digits(const std::uint8_t* digits) {
    std::uint16_t value = 0;
    for (int i = 0; i < 4; ++i) value = static_cast<std::uint16_t>(value << 4 | digit_value(digits[i]));
    return value;
}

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

ChipIds ids_from_file_bytes(const std::array<std::uint8_t, id_file_length>& bytes) {
    return {four_digits(&bytes[0]), four_digits(&bytes[5])};
}

namespace {

// Only a regular file is read. O_NONBLOCK keeps the open of a FIFO of that
// name from waiting for a writer (which would hang the program before its
// first screen); O_NOCTTY keeps a terminal from becoming ours.
bool read_id_bytes(int fd, std::array<std::uint8_t, id_file_length>& bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return posix::read_all(fd, bytes.data(), bytes.size()).ok();
}

}  // namespace

bool read_id_file() {
    // A file that cannot be opened is as good as none: the defaults follow.
    const posix::Result<posix::FileDescriptor> file =
        posix::open_file(id_file_name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!file) return false;
    std::array<std::uint8_t, id_file_length> bytes{};
    if (!read_id_bytes(file->get(), bytes)) {
        put_text("\r\n");
        put_text("Error reading idfile.doc.");
        put_text("\r\n");
        return false;
    }
    const ChipIds ids = ids_from_file_bytes(bytes);
    state.target_chip.vendor_id = ids.vendor_id;
    state.target_chip.device_id = ids.device_id;
    return true;
}

void find_target_chip() {
    TargetChip& chip = state.target_chip;
    put_text("Searching for KELD PCI Linkwright...\n\r");
    if (!read_id_file()) {
        put_text("Using default VID & DID for KELD PCI Linkwright...");
        put_text("\r\n\r\n");
        chip.vendor_id = settings::maker_vendor_id;
        chip.device_id = settings::default_device_id;
    }

    for (;;) {
        const FindResult result = find_pci_device(chip.device_id, chip.vendor_id, 0);
        if (result.found()) {
            chip.bus = result.bus;
            chip.devfn = result.devfn;
            chip.io_base = read_config_dword(0x10) & ~std::uint32_t{1};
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
    chip.badr0 = read_config_dword(0x10);
    for (int k = 0; k < op::count; ++k) {
        chip.ports[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(chip.io_base + 4u * static_cast<unsigned>(k));
    }
}

}  // namespace diag
