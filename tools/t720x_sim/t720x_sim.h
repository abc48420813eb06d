#pragma once
// t720x-sim: makes, shows and edits simulated machines and their boards'
// nvRAM. `run_t720x_sim` is the whole program: main only hands it the
// arguments and the two streams.
#include <ostream>
#include <string>
#include <vector>

namespace t720x_sim {

// `args` without the program name. Returns the exit status: 0 done, 1 the
// work failed, 2 bad command line.
int run_t720x_sim(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t720x_sim
