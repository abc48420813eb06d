// The FIFOs, their byte-lane advance, bus-master reads and loop-back.
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

class FifoTest : public SimFixture {
protected:
    void open_board(const std::string& extra = "", const std::string& top = "") {
        m_ = open(board_machine("24C02", extra, top));
        base_ = operation_base(*m_);
    }
    std::uint16_t port(unsigned offset) const { return static_cast<std::uint16_t>(base_ + offset); }
    std::uint32_t bmcsr() { return m_->in32(port(0x3C)); }

    // The loop-back test as the diagnostics run it: the pattern at the
    // bus-master buffer, read back byte by byte from the FIFO.
    struct LoopBack {
        std::uint32_t lane_offset = 0;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> pattern;
    };
    LoopBack run_loopback(std::size_t limit = 255) {
        LoopBack out;
        const DmaBuffer buf = m_->dma_buffer(255);
        EXPECT_NE(buf.data, nullptr);
        for (std::size_t i = 0; i < 255; ++i) buf.data[i] = static_cast<std::uint8_t>(0x83 + 3 * i);
        out.pattern.assign(buf.data, buf.data + 255);
        m_->out32(port(0x38), 0x3C000000);
        cfg_write(*m_, 0, board_devfn, 0x04, 2, 0x0007);
        m_->out32(port(0x3C), 0x16000000);
        m_->out32(port(0x2C), buf.physical);
        out.lane_offset = (buf.physical - m_->in32(port(0x2C))) & 0xFFu;
        m_->out16(port(0x30), 0x0064);
        m_->out16(port(0x3C), 0x4000);
        std::uint16_t q = static_cast<std::uint16_t>(port(0x20) + out.lane_offset);
        unsigned left = 4 - out.lane_offset;
        while (out.bytes.size() < limit) {
            out.bytes.push_back(m_->in8(q++));
            if (left > 0) --left;
            if (bmcsr() & (1u << 5)) break;
            if (left == 0) {
                q = port(0x20);
                left = 4;
            }
        }
        m_->out32(port(0x3C), 0x06000000);
        return out;
    }

    std::unique_ptr<Machine> m_;
    std::uint16_t base_ = 0;
};

TEST_F(FifoTest, LoopBackFromABufferTwoBytesPastADoubleWord) {
    open_board("", R"("dma_buffer": "0x30002",)");
    const LoopBack r = run_loopback();
    EXPECT_EQ(r.lane_offset, 2u);
    // 100 bytes from the aligned address: the two before the buffer are not
    // read back, 98 pattern bytes are, in order.
    ASSERT_EQ(r.bytes.size(), 98u);
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), r.pattern.begin()));
    EXPECT_EQ(bmcsr() & 0x10000000u, 0u) << "loop-back off again";
    EXPECT_NE(bmcsr() & (1u << 6), 0u) << "read count zero";
}

TEST_F(FifoTest, AlignedBufferReadsBackAllHundredBytes) {
    open_board();
    const LoopBack r = run_loopback();
    EXPECT_EQ(r.lane_offset, 0u);
    ASSERT_EQ(r.bytes.size(), 100u);
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), r.pattern.begin()));
}

TEST_F(FifoTest, CorruptedByteAndNeverEmptyFaults) {
    open_board(R"(, "faults": {"corrupt_fifo_bytes": [2, 9]})", R"("dma_buffer": "0x30002",)");
    LoopBack r = run_loopback();
    ASSERT_EQ(r.bytes.size(), 98u);
    for (std::size_t i = 0; i < r.bytes.size(); ++i) {
        const bool corrupt = i == 0 || i == 7;  // positions 2 and 9 of the FIFO
        EXPECT_EQ(r.bytes[i], corrupt ? static_cast<std::uint8_t>(~r.pattern[i]) : r.pattern[i]) << i;
    }
    m_.reset();
    open_board(R"(, "faults": {"fifo_never_empty": true})");
    r = run_loopback(300);
    EXPECT_EQ(r.bytes.size(), 300u) << "the reader has to bound its own loop";
    EXPECT_EQ(bmcsr() & ((1u << 2) | (1u << 5)), 0u);
}

TEST_F(FifoTest, NoTransferWithoutBusMastering) {
    open_board();
    const DmaBuffer buf = m_->dma_buffer(16);
    m_->out32(port(0x3C), 0x16000000);
    m_->out32(port(0x2C), buf.physical);
    m_->out16(port(0x30), 16);
    m_->out16(port(0x3C), 0x4000);
    EXPECT_NE(bmcsr() & (1u << 5), 0u);
    EXPECT_EQ(m_->in32(port(0x30)), 16u);
    cfg_write(*m_, 0, board_devfn, 0x04, 2, 0x0005);
    m_->in32(port(0x34));
    EXPECT_EQ(m_->in32(port(0x30)), 0u);
    EXPECT_EQ(bmcsr() & (1u << 5), 0u);
}

TEST_F(FifoTest, PciToAddOnFifoFillsAdvancesOnTheChosenLaneAndResets) {
    open_board();
    // Status at power-on: both FIFOs empty, read count zero.
    EXPECT_EQ(bmcsr() & 0xFFu, 0x64u);
    m_->out32(port(0x38), 0x3C000000);  // lane 3 advances both FIFOs
    m_->out8(port(0x20), 0x11);
    EXPECT_NE(bmcsr() & (1u << 2), 0u) << "lane 0 alone does not push";
    m_->out16(port(0x22), 0x4433);
    EXPECT_EQ(bmcsr() & (1u << 2), 0u);
    EXPECT_EQ(m_->in32(0x33C) & (1u << 13), 0u) << "AGCSTS: not empty either";
    EXPECT_EQ(m_->in32(0x320), 0x44330011u);
    EXPECT_NE(m_->in32(0x33C) & (1u << 13), 0u);
    for (std::uint32_t i = 0; i < 8; ++i) m_->out32(port(0x20), i);
    EXPECT_EQ(bmcsr() & 0x5u, 0x1u) << "full";
    m_->out32(port(0x20), 99);  // lost
    m_->out32(port(0x3C), 0x04000000);
    EXPECT_EQ(bmcsr() & 0x5u, 0x4u) << "reset to empty";
}

TEST_F(FifoTest, AddOnToPciFifoAndAddOnTransferCounts) {
    open_board();
    for (std::uint32_t i = 0; i < 8; ++i) m_->out32(0x320, 0xA0 + i);
    EXPECT_NE(m_->in32(0x33C) & 1u, 0u);
    EXPECT_NE(bmcsr() & (1u << 3), 0u);
    EXPECT_EQ(m_->in8(port(0x20)), 0xA0) << "power-on INTCSR: lane 0 advances";
    EXPECT_EQ(m_->in32(port(0x20)), 0xA1u);
    EXPECT_EQ(m_->in32(0x33C) & 1u, 0u);
    m_->out32(0x718, 0x1000);
    m_->out16(0x71C, 0x0064);
    EXPECT_EQ(m_->in32(port(0x28)), 0x1000u);
    EXPECT_EQ(m_->in32(port(0x30)), 0x64u);
    m_->out32(port(0x2C), 0x12347);
    EXPECT_EQ(m_->in32(0x330), 0x12344u) << "MRAR kept double-word aligned on both sides";
}

TEST_F(FifoTest, BusMasterWriteCarriesAddOnDataIntoMemory) {
    open_board();
    const DmaBuffer buf = m_->dma_buffer(8);
    cfg_write(*m_, 0, board_devfn, 0x04, 2, 0x0005);
    m_->out32(0x320, 0x44332211);
    m_->out32(0x320, 0x88776655);
    m_->out32(port(0x24), buf.physical);
    m_->out32(port(0x28), 6);
    m_->out16(port(0x3C), 0x0400);
    EXPECT_EQ(buf.data[0], 0x11);
    EXPECT_EQ(buf.data[5], 0x66);
    EXPECT_EQ(buf.data[6], 0x00) << "only the count's bytes";
    EXPECT_EQ(m_->in32(port(0x28)), 0u);
}

}  // namespace
}  // namespace machine::sim::testing
