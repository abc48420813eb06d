#pragma once
// Every end of a program throws this; main() catches it and returns the
// status once the terminal has been restored. Nothing calls exit().
namespace screen {

struct ProgramExit {
    int status;
};

}  // namespace screen
