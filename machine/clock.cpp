/*
 * Reads and sleeps on CLOCK_MONOTONIC, which setting the date does not move.
 */
#include "machine/clock.h"

#include <time.h>

#include <cerrno>

namespace machine {

std::uint64_t SystemClock::now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * clock_ns_per_s + static_cast<std::uint64_t>(now.tv_nsec);
}

void SystemClock::pass_ns(std::uint64_t ns) {
    timespec left{static_cast<time_t>(ns / clock_ns_per_s), static_cast<long>(ns % clock_ns_per_s)};
    // The call returns its error instead of setting errno, and writes the unslept remainder into
    // left for the next round.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

SystemClock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace machine
