#pragma once
// SIGINT, SIGTERM and SIGHUP while boards are written: taken as a request
// to stop between bursts, so that no flash page is left half-sent and every
// board's line can say what it holds. The previous handlers come back when
// the guard goes.
#include <csignal>

namespace t720x {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, or 0.
    static int received();

private:
    struct sigaction old_[3];
};

}  // namespace t720x
