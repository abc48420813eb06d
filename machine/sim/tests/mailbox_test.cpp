// Mailboxes and their full flags in MBEF, from both sides of the chip.
#include <array>

#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

class MailboxTest : public SimFixture {
protected:
    void SetUp() override { open_board(""); }

    void open_board(const std::string& extra) {
        m_.reset();
        m_ = open(board_machine("24C02", extra));
        base_ = operation_base(*m_);
    }

    std::uint32_t reset_flags() {
        m_->out32(port(0x3C), 0x08000000);
        return m_->in32(port(0x34));
    }
    std::uint16_t port(unsigned offset) const { return static_cast<std::uint16_t>(base_ + offset); }
    // OMB1-4 and MBEF.
    std::array<std::uint32_t, 5> mailboxes() {
        return {m_->in32(port(0x00)), m_->in32(port(0x04)), m_->in32(port(0x08)), m_->in32(port(0x0C)),
                m_->in32(port(0x34))};
    }

    std::unique_ptr<Machine> m_;
    std::uint16_t base_ = 0;
};

TEST_F(MailboxTest, EachOutgoingMailboxByteSetsItsOwnFlag) {
    // As the first mailbox test does it: byte k of OMBn after a reset.
    for (unsigned pass = 0; pass < 2; ++pass) {
        for (unsigned n = 1; n <= 4; ++n) {
            const std::uint16_t p = port(4 * (n - 1));
            for (unsigned k = 0; k < 4; ++k) {
                EXPECT_EQ(reset_flags() & 0xFFFFu, 0u);
                m_->out8(static_cast<std::uint16_t>(p + k), static_cast<std::uint8_t>(0x12 + k));
                EXPECT_EQ(m_->in32(port(0x34)), 1u << (4 * (n - 1) + k)) << "OMB" << n << " byte " << k;
            }
        }
    }
    // The value written is there to read back.
    m_->out8(port(0x01), 0x87);
    EXPECT_EQ(m_->in32(port(0x00)) & 0xFF00u, 0x8700u);
}

TEST_F(MailboxTest, DoubleWordWriteSetsAllFourFlagsOfTheMailbox) {
    for (unsigned n = 1; n <= 4; ++n) {
        reset_flags();
        m_->out32(port(4 * (n - 1)), 0x12151358u + n);
        EXPECT_EQ(m_->in32(port(0x34)), 0xFu << (4 * (n - 1))) << "OMB" << n;
        EXPECT_EQ(m_->in32(port(4 * (n - 1))), 0x12151358u + n);
    }
    // Words set two flags; writes to MBEF itself change nothing.
    reset_flags();
    m_->out16(port(0x0A), 0xBEEF);
    EXPECT_EQ(m_->in32(port(0x34)), 0x0C00u);
    m_->out32(port(0x34), 0);
    EXPECT_EQ(m_->in32(port(0x34)), 0x0C00u);
    EXPECT_EQ(reset_flags(), 0u);
}

TEST_F(MailboxTest, AddOnSideReadsClearOutgoingAndWritesSetIncomingFlags) {
    m_->out32(port(0x00), base_);
    EXPECT_EQ(m_->in32(0x300), base_) << "the add-on side sees OMB1: how a program finds it";
    EXPECT_EQ(m_->in32(port(0x34)), 0u);
    m_->out32(port(0x04), 0xAABBCCDD);
    EXPECT_EQ(m_->in8(0x305), 0xCC);
    EXPECT_EQ(m_->in32(port(0x34)), 0xDu << 4);
    m_->out16(0x318, 0x1234);  // AOMB3 low word into IMB3
    EXPECT_EQ(m_->in32(0x334), (0xDu << 4) | (0x3u << 24)) << "AMBEF is MBEF";
    EXPECT_EQ(m_->in8(port(0x19)), 0x12);
    EXPECT_EQ(m_->in32(port(0x34)), (0xDu << 4) | (0x1u << 24));
    EXPECT_EQ(m_->in32(port(0x18)), 0x1234u);
    EXPECT_EQ(m_->in32(port(0x34)), 0xDu << 4);
    m_->out32(port(0x10), 0x55555555);  // IMB is read-only from the PCI side
    EXPECT_EQ(m_->in32(port(0x10)), 0u);
}

TEST_F(MailboxTest, BoardWithoutAddOnPortsLeaves300hEmpty) {
    m_.reset();
    m_ = open(R"({"devices": [{"kind": "t720x", "slot": 5, "nvram": {"part": "24C02"}}]})");
    const std::uint16_t base = operation_base(*m_);
    m_->out32(base, base);
    EXPECT_EQ(m_->in32(0x300), 0xFFFFFFFFu);
    EXPECT_EQ(m_->in32(0x718), 0xFFFFFFFFu);
}

TEST_F(MailboxTest, FlagsThatNeverSetOrNeverClear) {
    open_board(R"(, "faults": {"mbef_never_sets": [5], "mbef_never_clears": [0]})");
    m_->out8(port(0x05), 0x87);
    EXPECT_EQ(m_->in32(port(0x34)), 0u);
    m_->out8(port(0x00), 0x12);
    EXPECT_EQ(m_->in32(port(0x34)), 1u);
    EXPECT_EQ(reset_flags(), 1u);
    m_->in32(0x300);
    EXPECT_EQ(m_->in32(port(0x34)), 1u);
}

TEST_F(MailboxTest, LostMailboxWritesChangeNeitherBytesNorFlags) {
    using Seen = std::array<std::uint32_t, 5>;
    open_board(R"(, "faults": {"lost_mailbox_writes": [2, 3, 5]})");
    m_->out8(port(0x00), 0x11);  // 1st: kept
    EXPECT_EQ(mailboxes(), (Seen{0x11, 0, 0, 0, 0x1}));
    m_->out16(port(0x04), 0xBEEF);  // 2nd: lost, and flag 0 stays as it was
    EXPECT_EQ(mailboxes(), (Seen{0x11, 0, 0, 0, 0x1}));
    // Neither reads nor writes of other registers count, nor does a reset.
    m_->out32(port(0x38), 0x3C000000);
    EXPECT_EQ(reset_flags(), 0u);
    m_->out32(port(0x08), 0x12345678);  // 3rd: lost
    EXPECT_EQ(mailboxes(), (Seen{0x11, 0, 0, 0, 0}));
    m_->out32(port(0x08), 0x12345678);  // 4th: kept
    EXPECT_EQ(mailboxes(), (Seen{0x11, 0, 0x12345678, 0, 0xF00}));
    // A word across OMB1 byte 3 and OMB2 byte 0 is one write, lost or kept whole.
    m_->out16(port(0x03), 0xAABB);  // 5th: lost
    EXPECT_EQ(mailboxes(), (Seen{0x11, 0, 0x12345678, 0, 0xF00}));
    m_->out16(port(0x03), 0xAABB);  // 6th: kept
    EXPECT_EQ(mailboxes(), (Seen{0xBB000011, 0xAA, 0x12345678, 0, 0xF18}));
}

TEST_F(MailboxTest, MemoryMappedMailboxWritesAreCountedToo) {
    m_.reset();
    m_ = open(board_machine("24C02", R"(, "badr0": "memory_below_1mb", "faults": {"lost_mailbox_writes": [2]})"));
    const std::uint32_t base = cfg_read(*m_, 0, board_devfn, 0x10, 4) & ~0xFu;
    m_->poke8(base + 0x0C, 0x11);  // 1st: kept
    m_->poke8(base + 0x0D, 0x22);  // 2nd: lost
    EXPECT_EQ(m_->peek8(base + 0x0D), 0x00);
    EXPECT_EQ(m_->peek8(base + 0x35), 0x10);
    m_->poke8(base + 0x0D, 0x33);  // 3rd: kept
    EXPECT_EQ(m_->peek8(base + 0x0D), 0x33);
    EXPECT_EQ(m_->peek8(base + 0x35), 0x30);
}

}  // namespace
}  // namespace machine::sim::testing
