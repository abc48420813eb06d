/*
 * Shows what core::probe_pci_bios finds on the hardware as a screen of text, and ends the program
 * after a key press when there is no PCI BIOS.
 */
#include "diag/bios_probe.h"

#include "diag/console.h"
#include "diag/core/bios_probe.h"
#include "diag/state.h"

namespace diag {

void probe_pci_bios() {
    clear_screen();
    put_text("\r\nSearching for PCI BIOS...\n\r");
    const core::BiosReport bios = core::probe_pci_bios(hardware());
    if (!bios.present) {
        put_text("PCI BIOS not found.\n\r");
        put_text("Press any key...");
        wait_char();
        // Nothing below tests bios.present again, so the report relies on exit_program not
        // returning.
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

    // Mechanism 0 means none was reported; this path returns without consulting
    // bios.special_cycle.
    if (bios.mechanism == 0) {
        // No line end: the device listing goes on from here.
        put_text("No Configuration Mechanism Supported\r\n");
        put_text("No Special Cycle Support Found");
        return;
    }
    put_text("Configuration Mechanism : #");
    print_hex2(static_cast<std::uint8_t>(bios.mechanism));
    put_text("\r\n");
    put_text(bios.special_cycle ? "Special Cycle Supported" : "No Special Cycle Support Found");
    put_text("\r\n");
}

}  // namespace diag
