#include "diag/pcidiag.h"

#include "diag/bios_probe.h"
#include "diag/chip_search.h"
#include "diag/console.h"
#include "diag/device_listing.h"
#include "diag/main_menu.h"
#include "diag/state.h"
#include "machine/machine.h"

namespace diag {

namespace {

[[noreturn]] void run(screen::Display& display, machine::Machine& machine) {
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

}  // namespace

void pcidiag_main(screen::Display& display, machine::Machine& machine) {
    try {
        run(display, machine);
    } catch (const machine::MachineFailure& failure) {
        // The machine failed a step (real hardware refusing its ports or
        // memory below 1 MB): nothing after it would be true, so the program
        // ends here, saying why where the user is looking.
        put_text("\r\n");
        put_text(failure.what());
        put_text("\r\n");
        exit_program();
    }
}

}  // namespace diag
