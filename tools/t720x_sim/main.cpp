/*
 * Runs the tool on the arguments after argv[0] and returns its exit status.
 */
#include <iostream>

#include "tools/t720x_sim/t720x_sim.h"
#include "posix/file_size_signal.h"

int main(int argc, char** argv) {
    posix::ignore_file_size_signal();
    std::vector<std::string> args(argv + 1, argv + argc);
    return t720x_sim::run_t720x_sim(args, std::cout, std::cerr);
}
