#include "diag/device_listing.h"

#include "diag/console.h"
#include "diag/pci_bios.h"
#include "diag/state.h"

namespace diag {

const DeviceType device_types[8] = {
    {0x00, "Pre 2.0 spec. device"}, {0x01, "Mass Storage Controller"}, {0x02, "Network Controller"},
    {0x03, "Display Controller"},   {0x04, "Multimedia Device"},       {0x05, "Memory Controller"},
    {0x06, "Bridge Device"},        {0xFF, "Does not fit class codes"},
};

namespace {

struct Description {
    std::uint8_t base_class;
    std::uint8_t sub_class;
    const char* text;
};

constexpr Description descriptions[] = {
    {0x01, 0x00, "SCSI Controller"},
    {0x01, 0x01, "IDE Controller"},
    {0x01, 0x02, "Floppy disk Controller"},
    {0x01, 0x03, "IPI Controller"},
    {0x01, 0x80, "Other mass storage Controller"},
    {0x02, 0x00, "Ethernet Controller"},
    {0x02, 0x01, "Token ring Controller"},
    {0x02, 0x02, "FDDI Controller"},
    {0x02, 0x80, "Other network Controller"},
    {0x03, 0x00, "VGA-compatible Controller"},
    {0x03, 0x01, "XGA Controller"},
    {0x03, 0x80, "Other display Controller"},
    {0x04, 0x00, "Video device"},
    {0x04, 0x01, "Audio device"},
    {0x04, 0x80, "Other multimedia device"},
    {0x05, 0x00, "RAM memory controller"},
    {0x05, 0x01, "Flash memory controller"},
    {0x05, 0x80, "Other memory controller"},
    {0x06, 0x00, "Host/PCI bridge"},
    {0x06, 0x01, "PCI/IS bridge"},
    {0x06, 0x02, "PCI/EIS bridge"},
    {0x06, 0x03, "PCI/Micro Channel bridge"},
    {0x06, 0x04, "PCI/PCI bridge"},
    {0x06, 0x05, "PCI/PCMCIA bridge"},
    {0x06, 0x80, "Other bridge type"},
};

constexpr const char* memory_types[4] = {"Locate anywhere (32)", "Below 1 MB", "Locate anywhere (64)", "RESERVED"};

constexpr std::uint8_t command_register = 0x04;
constexpr std::uint8_t base_address_0 = 0x10;
// Sizing turns off the device's I/O and memory decode (and bus mastering)
// so that the all-ones address never decodes; these are the bits it keeps.
constexpr std::uint16_t command_bits_kept_while_sizing = 0x1100;

// Sizes the first base address register and reports it: its value, its
// space, for memory its type, and what it read back after all ones were
// written. The command register and the register get their values back.
void show_base_address() {
    const std::uint16_t command = read_config_word(command_register);
    write_config_word(command_register, command & command_bits_kept_while_sizing);
    const std::uint32_t value = read_config_dword(base_address_0);
    write_config_dword(base_address_0, 0xFFFFFFFF);
    const std::uint32_t sizing = read_config_dword(base_address_0);
    write_config_dword(base_address_0, value);
    write_config_word(command_register, command);

    print_hex8(value);
    put_text(", ");
    if (value & 1) {
        put_text("I/O Space");
    } else {
        put_text("Memory Space");
        put_text(", ");
        put_text(memory_type_text(value));
    }
    put_text(", ");
    print_hex8(sizing);
}

void show_device(const DeviceType& type, std::uint8_t sub_class, std::uint32_t class_code) {
    const std::uint16_t vendor_id = read_config_word(0x00);
    const std::uint16_t device_id = read_config_word(0x02);
    const TargetChip& chip = state.target_chip;

    put_text("Device Type : ");
    put_text(type.text);
    set_column(41);
    put_text("Description : ");
    put_text(device_description(type.base_class, sub_class));
    put_text("\r\n");

    put_text("Vendor ID   : ");
    print_hex4(vendor_id);
    put_text("   Device ID : ");
    print_hex4(device_id);
    set_column(41);
    put_text("Class Code  : ");
    print_hex8(class_code);
    put_text("\r\n");

    put_text("BusNum      : ");
    print_hex2(chip.bus);
    put_text("   DevFunc Num : ");
    print_hex2(chip.devfn);
    put_text("\r\n");

    put_text("Base Address : ");
    show_base_address();
    put_text("\r\n\r\n");
}

}  // namespace

const char* device_description(std::uint8_t base_class, std::uint8_t sub_class) {
    if (base_class == 0x00) return sub_class == 0x00 ? "All devices other than VGA" : "VGA-compatible device";
    for (const Description& d : descriptions) {
        if (d.base_class == base_class && d.sub_class == sub_class) return d.text;
    }
    return "";
}

const char* memory_type_text(std::uint32_t base_address) { return memory_types[(base_address >> 1) & 3]; }

void list_pci_devices() {
    unsigned listed = 0;
    for (const DeviceType& type : device_types) {
        // Sub-classes are tried upwards until one has no device; 256 of
        // them all answering still ends the walk.
        for (unsigned sub_class = 0; sub_class <= 0xFF; ++sub_class) {
            const std::uint32_t class_code = std::uint32_t{type.base_class} << 16 | sub_class << 8;
            const FindResult result = find_pci_class_code(class_code, 0);
            if (!result.found()) break;
            state.target_chip.bus = result.bus;
            state.target_chip.devfn = result.devfn;
            show_device(type, static_cast<std::uint8_t>(sub_class), class_code);
            ++listed;
        }
    }
    if (listed == 0) {
        put_text("No PCI Devices were found");
        put_text("\r\n");
        put_text("Press any key...");
        wait_char();
        exit_program();
    }
}

}  // namespace diag
