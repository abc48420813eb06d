#include "diag/bios_probe.h"

#include "diag/console.h"
#include "diag/pci_bios.h"

namespace diag {

int configuration_mechanism(unsigned mechanism_bits) {
    // A BIOS offering both mechanisms is reported as mechanism 1, the one
    // every PCI host bridge must provide.
    if (mechanism_bits & 0x01) return 1;
    if (mechanism_bits & 0x02) return 2;
    return 0;
}

void probe_pci_bios() {
    clear_screen();
    put_text("\r\nSearching for PCI BIOS...\n\r");
    const BiosInfo bios = pci_bios_present();
    if (!bios.present) {
        put_text("PCI BIOS not found.\n\r");
        put_text("Press any key...");
        wait_char();
        exit_program();
    }

    put_text("PCI BIOS found.\n\r");
    put_text("\n\rPCI BIOS Information:\n\r");
    put_text("Interface Level : ");
    print_hex2(bios.major);
    put_char('.');
    print_hex2(bios.minor);
    put_text("\r\n");
    put_text("Last PCI bus number : ");
    print_hex2(bios.last_bus);
    put_text("\r\n");

    const int mechanism = configuration_mechanism(bios.mechanisms);
    if (mechanism == 0) {
        // No line end: the device listing goes on from here.
        put_text("No Configuration Mechanism Supported\r\n");
        put_text("No Special Cycle Support Found");
        return;
    }
    put_text("Configuration Mechanism : #");
    print_hex2(static_cast<std::uint8_t>(mechanism));
    put_text("\r\n");
    const unsigned special_cycle_bit = mechanism == 1 ? 0x10 : 0x20;
    put_text((bios.mechanisms & special_cycle_bit) ? "Special Cycle Supported" : "No Special Cycle Support Found");
    put_text("\r\n");
}

}  // namespace diag
