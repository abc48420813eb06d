#pragma once
// A machine's time: what clock_seconds reads and what delay_ms lets pass.
// Real hardware keeps the system's time; the simulated PC keeps a virtual
// time of its own that delays advance without sleeping.
#include <cstdint>

namespace machine {

inline constexpr std::uint64_t clock_ns_per_us = 1000;
inline constexpr std::uint64_t clock_ns_per_ms = 1000 * clock_ns_per_us;
inline constexpr std::uint64_t clock_ns_per_s = 1000 * clock_ns_per_ms;

class Clock {
public:
    virtual ~Clock() = default;

    // Nanoseconds of a clock that only runs on, from any fixed start.
    virtual std::uint64_t now_ns() = 0;
    // Lets `ns` pass before it returns.
    virtual void pass_ns(std::uint64_t ns) = 0;
};

// The system's monotonic clock, and sleeps on it. One serves every machine
// of the process: it has no state of its own.
class SystemClock final : public Clock {
public:
    std::uint64_t now_ns() override;
    // A signal cuts a sleep short; the rest is slept.
    void pass_ns(std::uint64_t ns) override;
};

SystemClock& system_clock();

}  // namespace machine
