// pcidiag: console diagnostics for boards with the T720x chip, on the
// machine T720X_MACHINE names (the simulated PC by default).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "diag/pcidiag.h"
#include "machine/machine.h"
#include "posix/shown_text.h"
#include "screen/program_exit.h"
#include "screen/terminal_display.h"
#include "posix/file_size_signal.h"

int main(int argc, char** argv) {
    posix::ignore_file_size_signal();
    // Asked before the machine is opened and the terminal taken, so that they
    // work anywhere, with the output redirected too. Any other argument is
    // ignored, as it always was.
    if (argc > 1 && std::string_view(argv[1]) == "--help") {
        std::puts(diag::pcidiag_usage);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("pcidiag %s\n", settings::version);
        return 0;
    }
    auto opened = machine::open_machine();
    if (!opened) {
        std::fprintf(stderr, "pcidiag: %s\n", posix::shown_text(opened.error()).c_str());
        return 1;
    }
    const std::unique_ptr<machine::Machine> machine = std::move(opened).value();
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
