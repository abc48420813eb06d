// FIFO Test 1 on simulated boards: the pattern through loop-back mode at
// each alignment of the buffer, corrupted bytes, a FIFO that never says it
// is empty, no buffer, and two boards taken a byte at a time side by side.
#include "diag/core/fifo_loopback.h"

#include <gtest/gtest.h>

#include "diag/core/pci_bios.h"
#include "diag/core/tests/sim_machines.h"

namespace diag::core::testing {
namespace {

class FifoLoopbackTest : public SimMachineTest {
protected:
    // The board with these faults, the bus-master buffer at `buffer`.
    Board open_faulty(const json& faults, std::uint32_t buffer = 0x20000) {
        return open_board({{"faults", faults}}, {{"dma_buffer", json_hex(buffer)}});
    }
};

TEST_F(FifoLoopbackTest, PatternComesBackFromTheLaneOfTheBuffersAddress) {
    for (std::uint32_t misalign = 0; misalign < 4; ++misalign) {
        const Board board = open_faulty(json::object(), 0x20000 + misalign);
        ASSERT_TRUE(m);
        const machine::DmaBuffer buffer = m->dma_buffer(pattern_length);
        const FifoResult result = run_fifo_loopback_test(*m, board, buffer);
        EXPECT_TRUE(result.passed()) << misalign;
        EXPECT_EQ(result.lane_offset, static_cast<int>(misalign));
        // The transfer's first double word holds the bytes before the pattern.
        ASSERT_EQ(result.bytes.size(), fifo_transfer_bytes - misalign) << misalign;
        EXPECT_TRUE(result.emptied);
        EXPECT_EQ(result.bytes[0].lane, static_cast<int>(misalign));
        // After the first double word's bytes, lanes run from 0 again.
        EXPECT_EQ(result.bytes[4 - misalign].lane, 0) << misalign;
        EXPECT_EQ(result.bytes.back().expected, pattern_byte(99 - misalign));
        EXPECT_EQ(buffer.data[0], 0x83);
        EXPECT_EQ(buffer.data[254], 0x7D);
        // Loop-back off, FIFOs and mailbox flags reset; bus mastering on.
        EXPECT_EQ(m->in32(board.port(op::bmcsr)) & 0x10000024u, 0x24u);
        EXPECT_EQ(read_config_word(*m, board.address, 0x04), 0x0007);
    }
}

TEST_F(FifoLoopbackTest, CorruptedBytesAreCountedWithTheirLaneAndValues) {
    const Board board = open_faulty({{"corrupt_fifo_bytes", {5, 17}}});
    ASSERT_TRUE(m);
    const FifoResult result = run_fifo_loopback_test(*m, board, m->dma_buffer(pattern_length));
    EXPECT_FALSE(result.passed());
    EXPECT_EQ(result.mismatches, 2u);
    EXPECT_EQ(result.bytes.size(), fifo_transfer_bytes);
    const FifoByte* first = result.first_mismatch();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, 5u);
    EXPECT_EQ(first->lane, 1);
    EXPECT_EQ(first->expected, pattern_byte(5));
    EXPECT_EQ(first->read, static_cast<std::uint8_t>(~pattern_byte(5)));
    EXPECT_FALSE(result.bytes[17].matched());
}

TEST_F(FifoLoopbackTest, FifoThatNeverEmptiesIsReadNoFurtherThanThePattern) {
    const Board board = open_faulty({{"fifo_never_empty", true}});
    ASSERT_TRUE(m);
    const FifoResult result = run_fifo_loopback_test(*m, board, m->dma_buffer(pattern_length));
    EXPECT_EQ(result.bytes.size(), pattern_length);
    EXPECT_FALSE(result.emptied);
    // What comes after the transfer's 100 bytes is not the pattern.
    EXPECT_GT(result.mismatches, 0u);
    EXPECT_FALSE(result.passed());
}

TEST_F(FifoLoopbackTest, WithoutABufferNothingIsTouchedAndTheTestFails) {
    const Board board = open_board();
    ASSERT_TRUE(m);
    const std::uint32_t bmcsr = m->in32(board.port(op::bmcsr));
    FifoLoopback test(*m, board, machine::DmaBuffer{});
    EXPECT_FALSE(test.start());
    EXPECT_FALSE(test.next());
    test.finish();
    EXPECT_TRUE(test.result().no_buffer);
    EXPECT_FALSE(test.result().passed());
    EXPECT_EQ(m->in32(board.port(op::bmcsr)), bmcsr);
    EXPECT_EQ(read_config_word(*m, board.address, 0x04) & 0x4, 0);  // bus mastering still off
}

TEST_F(FifoLoopbackTest, TwoBoardsTakenAByteAtATimeEachGetTheirOwnPattern) {
    m = open({blank_board(3), blank_board(6, {{"faults", {{"corrupt_fifo_bytes", {40}}}}})},
             {{"dma_buffer", "0x20002"}});
    ASSERT_TRUE(m);
    const Board good = board_at(*m, {0, devfn_of(3)});
    const Board bad = board_at(*m, {0, devfn_of(6)});
    FifoLoopback tests[2] = {{*m, good, m->dma_buffer(pattern_length)}, {*m, bad, m->dma_buffer(pattern_length)}};
    for (FifoLoopback& test : tests) ASSERT_TRUE(test.start());
    while (!tests[0].done() || !tests[1].done()) {
        for (FifoLoopback& test : tests) test.next();
    }
    for (FifoLoopback& test : tests) test.finish();
    EXPECT_TRUE(tests[0].result().passed());
    EXPECT_EQ(tests[0].result().bytes.size(), fifo_transfer_bytes - 2u);
    EXPECT_EQ(tests[1].result().mismatches, 1u);
    ASSERT_NE(tests[1].result().first_mismatch(), nullptr);
    // Counted from the FIFO's start: the buffer's two bytes before the
    // pattern come first.
    EXPECT_EQ(tests[1].result().first_mismatch()->index, 38u);
    EXPECT_EQ(tests[1].result().lane_offset, 2);
}

}  // namespace
}  // namespace diag::core::testing
