#include "diag/pcidiag.h"

#include "diag/bios_probe.h"
#include "diag/chip_search.h"
#include "diag/console.h"
#include "diag/device_listing.h"
#include "diag/main_menu.h"
#include "diag/state.h"

namespace diag {

void pcidiag_main(screen::Display& display, machine::Machine& machine) {
    reset_state(display, machine);

    show_banner();
    put_text("\r\n");
    put_text("Press any key...");
    wait_char();

    clear_screen();
    probe_pci_bios();
    list_pci_devices();
    find_target_chip();
    build_port_table();
    put_text("Press any key...");
    wait_char();

    run_main_menu();
}

}  // namespace diag
