#include <iostream>

#include "tools/t720x_sim/t720x_sim.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return t720x_sim::run_t720x_sim(args, std::cout, std::cerr);
}
