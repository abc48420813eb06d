#pragma once
// Other programs run to their end as a user runs them, timed side by side:
// every round runs each contender once, in an order that turns from round
// to round, so that a slow spell of the machine falls on all of them alike.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace image_bench {

struct ProcessRun {
    double wall_seconds = 0;
    // User and system time of the process, from the kernel's account.
    double cpu_seconds = 0;
};

// One run with its output thrown away; nothing when it could not be started
// or did not end with status 0.
std::optional<ProcessRun> run_process(const std::vector<std::string>& argv);

struct Contender {
    std::string name;
    std::vector<std::string> argv;
    // A slow program takes part only in the first rounds, so that it does
    // not stretch the run; 0 is every round.
    int rounds = 0;
    // A yardstick rather than a peer: a program that does part of the work
    // or the least of it, to tell how much of every program's time is the
    // system's. `check` says whether its file is as it should be.
    bool yardstick = false;
    std::function<bool()> check = [] { return true; };
};

struct Medians {
    ProcessRun median;
    int runs = 0;
    bool failed = false;
};

// The medians of `rounds` paired rounds, one per contender in their order.
std::vector<Medians> paired_medians(const std::vector<Contender>& contenders, int rounds);

}  // namespace image_bench
