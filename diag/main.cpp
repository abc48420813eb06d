// pcidiag: console diagnostics for boards with the T720x chip, on the
// machine T720X_MACHINE names (the simulated PC by default).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "diag/pcidiag.h"
#include "machine/machine.h"
#include "screen/program_exit.h"
#include "screen/terminal_display.h"

int main() {
    std::string error;
    const std::unique_ptr<machine::Machine> machine = machine::open_machine(error);
    if (!machine) {
        std::fprintf(stderr, "pcidiag: %s\n", error.c_str());
        return 1;
    }
    // The display is destroyed, and the terminal given back, before any
    // message is printed.
    try {
        screen::TerminalDisplay display;
        diag::pcidiag_main(display, *machine);
    } catch (const screen::ProgramExit& end) {
        return end.status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pcidiag: %s\n", failure.what());
        return 1;
    }
}
