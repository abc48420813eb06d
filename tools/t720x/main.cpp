/*
 * Hands the arguments after the program name to run_t720x, whose result is the exit status.
 */
#include <unistd.h>

#include <iostream>

#include "tools/t720x/t720x.h"
#include "posix/file_size_signal.h"

int main(int argc, char** argv) {
    posix::ignore_file_size_signal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return t720x::run_t720x(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
