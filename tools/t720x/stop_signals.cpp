#include "tools/t720x/stop_signals.h"

namespace t720x {

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void note_stop(int signal) {
    // The first signal is the one the exit status reports.
    if (stop_signal == 0) stop_signal = signal;
}

}  // namespace

StopSignals::StopSignals() {
    stop_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress go on: the batch looks at the request
    // between bursts.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) sigaction(stop_signals[i], &action, &old_[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(stop_signals[i], &old_[i], nullptr);
}

int StopSignals::received() { return stop_signal; }

}  // namespace t720x
