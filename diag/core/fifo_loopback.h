#pragma once
// FIFO Test 1: the chip reads a pattern from PC memory as a bus master, in
// loop-back mode passes it from its PCI-to-add-on FIFO on to its
// add-on-to-PCI FIFO, and the PCI side reads it back byte by byte until the
// chip says that FIFO is empty.
//
// The test is a sequence of steps on one board (start, one byte read after
// another, finish), so that a caller can take it one byte at a time and
// run several boards' tests side by side.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "diag/core/board.h"
#include "machine/machine.h"

namespace diag::core {

// The pattern the chip reads: byte i holds 83h + 3i (modulo 256).
inline constexpr std::size_t pattern_length = 255;
constexpr std::uint8_t pattern_byte(std::size_t index) { return static_cast<std::uint8_t>(0x83 + 3 * index); }
// The bytes the chip is asked to read of it.
inline constexpr std::uint16_t fifo_transfer_bytes = 100;

struct FifoByte {
    std::size_t index = 0;  // of the pattern byte expected
    int lane = 0;           // the byte's position in its FIFO double word
    std::uint8_t read = 0;
    std::uint8_t expected = 0;
    bool matched() const { return read == expected; }
};

struct FifoResult {
    // No bus-master buffer to put the pattern in: nothing was compared,
    // and the test must not count as passed.
    bool no_buffer = false;
    // Where the chip kept MRAR within its double word: the pattern's first
    // byte comes out at this lane (0 to 3).
    int lane_offset = 0;
    std::vector<FifoByte> bytes;  // every byte read, in order
    std::size_t mismatches = 0;
    // The chip said its FIFO was empty after the last byte read; false
    // when the whole pattern was read with the FIFO still not empty.
    bool emptied = false;
    const FifoByte* first_mismatch() const;
    bool passed() const { return !no_buffer && mismatches == 0; }
};

class FifoLoopback {
public:
    // `buffer` is the bus-master memory the pattern goes into; it outlives
    // the test (a machine hands out each buffer once, so a program keeps
    // one for all its runs).
    FifoLoopback(machine::Machine& m, const Board& board, const machine::DmaBuffer& buffer);

    // Fills the pattern, sets up loop-back mode and starts the transfer.
    // False (and no_buffer set) when there is no buffer, and then there is
    // nothing more to do.
    bool start();
    // Reads the next byte; nothing once the FIFO has said it is empty or
    // the pattern is used up.
    std::optional<FifoByte> next();
    // Turns loop-back mode off and resets the FIFOs and mailbox flags.
    void finish();

    bool done() const { return done_; }
    const FifoResult& result() const { return result_; }

private:
    machine::Machine& m_;
    Board board_;
    machine::DmaBuffer buffer_;
    FifoResult result_;
    std::uint16_t port_ = 0;
    int bytes_left_ = 0;
    bool done_ = true;
};

// The whole test on one board.
FifoResult run_fifo_loopback_test(machine::Machine& m, const Board& board, const machine::DmaBuffer& buffer);

}  // namespace diag::core
