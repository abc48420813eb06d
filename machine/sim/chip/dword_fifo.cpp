/*
 * Keeps a ring of slots in which `head_` is the oldest entry and `count_` the number held, with a
 * separate word where lanes gather before a push.
 */
#include "machine/sim/chip/dword_fifo.h"

namespace machine::sim {

void DwordFifo::write_lanes(std::uint32_t value, unsigned lanes, bool advance) {
    for (unsigned k = 0; k < 4; ++k) {
        if (lanes & (1u << k)) {
            const std::uint32_t m = 0xFFu << (8 * k);
            building_ = (building_ & ~m) | (value & m);
        }
    }
    // `building_` survives the push, so lanes not written again repeat their old bytes.
    if (advance) push(building_);
}

std::uint32_t DwordFifo::read(bool advance) {
    if (empty()) return last_out_;
    const std::uint32_t v = slots_[head_];
    if (advance) pop();
    return v;
}

void DwordFifo::push(std::uint32_t value) {
    if (full()) return;
    // With head 6 and count 3 this is slot 1.
    slots_[(head_ + count_) % capacity] = value;
    ++count_;
}

std::uint32_t DwordFifo::pop() {
    if (empty()) return last_out_;
    last_out_ = slots_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    ++popped_;
    return last_out_;
}

void DwordFifo::reset() {
    head_ = 0;
    count_ = 0;
    building_ = 0;
    last_out_ = 0;
    popped_ = 0;
}

}  // namespace machine::sim
