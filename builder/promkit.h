#pragma once
// promkit, the nvRAM image builder, as a function that main and the tests
// call with a display and a machine.
#include "machine/machine.h"
#include "screen/display.h"

namespace builder {

// Runs promkit from a fresh state (the builder's and the window kit's; a
// memory limit set on the kit stays) on `display` and `machine`, both the
// caller's and used for this run only. Never returns: every end throws
// screen::ProgramExit, with status 0 after the user quits and 1 to 4 after
// error_exit, whose message is then in state.exit_message. However the run
// ends, the state keeps nothing of the kit's (the screen copy is freed) nor
// the caller's, so the state and the kit may go in any order afterwards.
[[noreturn]] void promkit_main(screen::Display& display, machine::Machine& machine, int argc,
                               const char* const* argv);

}  // namespace builder
