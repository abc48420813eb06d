/*
 * Defines the one State; a reset assigns a new one over it.
 */
#include "builder/state.h"

namespace builder {

State state;

void reset_state() { state = State{}; }

}  // namespace builder
