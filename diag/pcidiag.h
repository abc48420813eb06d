#pragma once
#include "machine/machine.h"
#include "screen/display.h"

namespace diag {

// Runs pcidiag on `display` and `machine` (both the caller's, used for the
// run only), from a fresh state. Every way out throws
// screen::ProgramExit{1}.
[[noreturn]] void pcidiag_main(screen::Display& display, machine::Machine& machine);

}  // namespace diag
