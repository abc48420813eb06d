/*
 * Holds the single state record and resets it for each run.
 */
#include "diag/state.h"

namespace diag {

State state;

void reset_state(screen::Display& display, machine::Machine& machine) {
    state = State{};
    state.display = &display;
    state.machine = &machine;
}

}  // namespace diag
