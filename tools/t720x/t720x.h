#pragma once
// t720x: promkit's operations for scripts and production lines, one
// subcommand per job. `run_t720x` is the whole program; main only hands it
// the arguments, the two streams and whether standard error is a terminal.
#include <ostream>
#include <string>
#include <vector>

namespace t720x {

// `args` without the program name. The exit status: 0 done (every board
// verified), 1 the work failed, 2 a bad command line.
int run_t720x(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool err_is_terminal = false);

}  // namespace t720x
