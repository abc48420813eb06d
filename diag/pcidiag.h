#pragma once
#include "machine/machine.h"
#include "screen/display.h"

namespace diag {

// What `pcidiag --help` prints. pcidiag takes no other arguments: all it is
// told comes from its menus and idfile.doc.
inline constexpr const char* pcidiag_usage =
    "usage: pcidiag   (T720x board diagnostics, on the machine T720X_MACHINE names)";

// Runs pcidiag on `display` and `machine` (both the caller's, used for the
// run only), from a fresh state. Every way out throws
// screen::ProgramExit{1}.
[[noreturn]] void pcidiag_main(screen::Display& display, machine::Machine& machine);

}  // namespace diag
