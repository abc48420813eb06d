// promkit: the nvRAM image builder for boards with the T720x chip, on the
// machine T720X_MACHINE names (the simulated PC by default).
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "build_settings.h"
#include "builder/command_line.h"
#include "builder/promkit.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "machine/machine.h"
#include "posix/shown_text.h"
#include "screen/program_exit.h"
#include "screen/terminal_display.h"
#include "posix/file_size_signal.h"

int main(int argc, char** argv) {
    posix::ignore_file_size_signal();
    if (builder::asks_for_version(argc, argv)) {
        std::printf("promkit %s\n", settings::version);
        return 0;
    }
    // A wrong command line is told on the plain terminal, before the
    // terminal is taken over.
    if (!builder::read_switches(argc, argv)) {
        std::printf("\n%s\n", builder::error_exit_message(builder::exit_code::command_line).c_str());
        return builder::exit_code::command_line;
    }
    auto opened = machine::open_machine();
    if (!opened) {
        std::fprintf(stderr, "promkit: %s\n", posix::shown_text(opened.error()).c_str());
        return 1;
    }
    const std::unique_ptr<machine::Machine> machine = std::move(opened).value();
    // The display is destroyed, and the terminal given back, before any
    // message is printed, so that the message stays for the user to read.
    try {
        screen::TerminalDisplay display;
        builder::promkit_main(display, *machine, argc, argv);
    } catch (const screen::ProgramExit& end) {
        std::fputs(builder::state.exit_message.c_str(), stdout);
        return end.status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "promkit: %s\n", failure.what());
        return 1;
    }
}
