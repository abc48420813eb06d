// Which function answers a port or an upper-memory address once programs
// move BARs about: the first on the bus that decodes it, at once after
// every change of a BAR or a command register.
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

class DecodeTest : public SimFixture {};

constexpr std::uint8_t slot(unsigned n) { return static_cast<std::uint8_t>(n << 3); }

TEST_F(DecodeTest, WhereTwoIoBarsOverlapTheFirstOnTheBusAnswersUntilItMovesOrStopsDecoding) {
    auto m = open(R"({"devices": [
      {"kind": "generic", "slot": 1, "bars": [{"type": "io", "size": 16}]},
      {"kind": "generic", "slot": 2, "bars": [{"type": "io", "size": 16}]}]})");
    ASSERT_EQ(cfg_read(*m, 0, slot(1), 0x10, 4), 0xE001u);
    ASSERT_EQ(cfg_read(*m, 0, slot(2), 0x10, 4), 0xDFF1u);
    m->out8(0xE000, 0x11);
    m->out8(0xDFF0, 0x22);

    cfg_write(*m, 0, slot(2), 0x10, 4, 0xE000);
    EXPECT_EQ(m->in8(0xE000), 0x11) << "slot 1 comes first on the bus";
    EXPECT_EQ(m->in8(0xDFF0), 0xFF) << "nobody is left at the old place";

    cfg_write(*m, 0, slot(1), 0x04, 2, 0x0004);  // bus mastering only: no decode
    EXPECT_EQ(m->in8(0xE000), 0x22);
    cfg_write(*m, 0, slot(1), 0x04, 2, 0x0001);
    EXPECT_EQ(m->in8(0xE000), 0x11);

    cfg_write(*m, 0, slot(1), 0x10, 4, 0xC000);
    EXPECT_EQ(m->in8(0xE000), 0x22);
    EXPECT_EQ(m->in8(0xC000), 0x11);

    // Sizing moves the BAR out of the port space for a moment; put back,
    // it answers again.
    cfg_write(*m, 0, slot(1), 0x10, 4, 0xFFFFFFFF);
    EXPECT_EQ(m->in8(0xC000), 0xFF);
    cfg_write(*m, 0, slot(1), 0x10, 4, 0xC000);
    EXPECT_EQ(m->in8(0xC000), 0x11);
}

TEST_F(DecodeTest, ABarOnTheAddOnPortsWinsOrLosesByItsPlaceOnTheBus) {
    struct Case {
        unsigned generic_slot;
        std::uint8_t read_back;  // the generic device keeps the byte; the board's AIMB1 is read-only
    } cases[] = {{1, 0x5A}, {7, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generic_slot);
        auto m = open(R"({"devices": [
          {"kind": "t720x", "slot": 5, "addon_ports": true, "nvram": {"part": "none"}},
          {"kind": "generic", "slot": )" + std::to_string(c.generic_slot) +
                      R"(, "bars": [{"type": "io", "size": 64}]}]})");
        cfg_write(*m, 0, slot(c.generic_slot), 0x10, 4, 0x300);
        m->out8(0x300, 0x5A);
        EXPECT_EQ(m->in8(0x300), c.read_back);
        EXPECT_EQ(m->in32(0x718), 0u) << "the transfer counts stay the board's";
    }
}

TEST_F(DecodeTest, UpperMemoryGoesToTheFirstDecoderOfEachSixteenBytes) {
    auto m = open(R"({"devices": [
      {"kind": "generic", "slot": 1, "bars": [{"type": "memory", "size": 16, "below_1mb": true}]},
      {"kind": "generic", "slot": 2, "bars": [{"type": "memory", "size": 4096, "below_1mb": true}]}]})");
    const std::uint32_t small = cfg_read(*m, 0, slot(1), 0x10, 4) & ~0xFu;
    const std::uint32_t large = cfg_read(*m, 0, slot(2), 0x10, 4) & ~0xFu;
    ASSERT_EQ(small, 0xD0000u);
    ASSERT_EQ(large, 0xD1000u);
    m->poke8(small, 0x11);
    for (std::uint32_t at : {0u, 0x10u, 0xFF0u}) m->poke8(large + at, 0x22);

    cfg_write(*m, 0, slot(2), 0x10, 4, small);
    EXPECT_EQ(m->peek8(small), 0x11);
    EXPECT_EQ(m->peek8(small + 0x10), 0x22) << "the 16-byte BAR ends where the larger one goes on";
    EXPECT_EQ(m->peek8(large), 0xFF);

    cfg_write(*m, 0, slot(1), 0x04, 2, 0x0000);
    EXPECT_EQ(m->peek8(small), 0x22);
    cfg_write(*m, 0, slot(2), 0x04, 2, 0x0000);
    EXPECT_EQ(m->peek8(small + 0xFF0), 0xFF);
}

}  // namespace
}  // namespace machine::sim::testing
