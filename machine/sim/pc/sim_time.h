#pragma once
// Virtual time of the simulated PC. Every access the programs make costs a
// little of it; delays add to it without sleeping. The timer interrupt of
// the PC steals 200 us every 55 ms while interrupts are enabled, which is
// what makes timing-sensitive code disable them.
#include <cstdint>

#include "machine/clock.h"

namespace machine::sim {

inline constexpr std::uint64_t ns_per_us = 1000;
inline constexpr std::uint64_t ns_per_ms = 1000 * ns_per_us;
inline constexpr std::uint64_t ns_per_s = 1000 * ns_per_ms;

inline constexpr std::uint64_t port_access_ns = 1 * ns_per_us;
inline constexpr std::uint64_t memory_access_ns = 1 * ns_per_us;
inline constexpr std::uint64_t bios_call_ns = 20 * ns_per_us;
inline constexpr std::uint64_t timer_period_ns = 55 * ns_per_ms;
inline constexpr std::uint64_t timer_handler_ns = 200 * ns_per_us;

class VirtualClock final : public machine::Clock {
public:
    std::uint64_t now() const { return now_; }

    std::uint64_t now_ns() override { return now_; }
    void pass_ns(std::uint64_t ns) override { advance(ns); }

    // Lets `ns` of the program's own time pass, plus whatever the timer
    // interrupt takes in between.
    void advance(std::uint64_t ns);

    void disable_interrupts() { enabled_ = false; }
    // A tick that fell due while interrupts were off is served at once.
    void enable_interrupts();

    bool interrupts_enabled() const { return enabled_; }
    std::uint64_t timer_interrupts() const { return taken_; }

private:
    void take_interrupt();

    std::uint64_t now_ = 0;
    std::uint64_t next_tick_ = timer_period_ns;
    std::uint64_t taken_ = 0;
    bool enabled_ = true;
    bool pending_ = false;
};

}  // namespace machine::sim
