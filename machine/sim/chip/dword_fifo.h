#pragma once
// One of the chip's two FIFOs: eight double words. The writing side fills
// the double word being built lane by lane and pushes it when it touches
// the advance lane (or writes all four lanes at once); the reading side
// sees the oldest double word and pops it when it touches its advance lane.
#include <array>
#include <cstdint>

namespace machine::sim {

class DwordFifo {
public:
    static constexpr unsigned capacity = 8;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == capacity; }
    unsigned count() const { return count_; }

    // Merges the lanes of `value` that `lanes` (bit k = lane k) names into
    // the double word being built; `advance` pushes it. A push into a full
    // FIFO is lost.
    void write_lanes(std::uint32_t value, unsigned lanes, bool advance);
    // The oldest double word (the last one popped when empty); `advance`
    // pops it.
    std::uint32_t read(bool advance);

    void push(std::uint32_t value);
    std::uint32_t pop();

    void reset();
    // Double words popped since the last reset: positions for faults.
    std::uint32_t popped() const { return popped_; }

private:
    std::array<std::uint32_t, capacity> slots_{};
    unsigned head_ = 0;
    unsigned count_ = 0;
    std::uint32_t building_ = 0;
    std::uint32_t last_out_ = 0;
    std::uint32_t popped_ = 0;
};

// Lane mask of an access of `width` bytes starting at lane `lane`.
constexpr unsigned lane_mask(unsigned lane, unsigned width) { return ((1u << width) - 1u) << lane; }

}  // namespace machine::sim
