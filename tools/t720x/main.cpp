#include <unistd.h>

#include <iostream>

#include "tools/t720x/t720x.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return t720x::run_t720x(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
