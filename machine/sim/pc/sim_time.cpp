/*
 * Moves virtual time forward tick by tick; timer interrupts lengthen a delay or wait until
 * interrupts are enabled.
 */
#include "machine/sim/pc/sim_time.h"

namespace machine::sim {

void VirtualClock::advance(std::uint64_t ns) {
    std::uint64_t target = now_ + ns;
    while (next_tick_ <= target) {
        now_ = next_tick_;
        next_tick_ += timer_period_ns;
        if (enabled_) {
            ++taken_;
            // Stolen time moves the target: 60 ms from zero crosses one tick and ends at 60.2 ms.
            target += timer_handler_ns;
        } else {
            // The interrupt controller keeps one request; later ticks are lost.
            pending_ = true;
        }
    }
    now_ = target;
}

void VirtualClock::enable_interrupts() {
    enabled_ = true;
    if (pending_) {
        pending_ = false;
        take_interrupt();
    }
}

void VirtualClock::take_interrupt() {
    ++taken_;
    advance(timer_handler_ns);
}

}  // namespace machine::sim
