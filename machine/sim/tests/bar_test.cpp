// Base address registers: sizing by writing all ones, and where the BIOS
// puts each kind at power-on.
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

class BarTest : public SimFixture {};

constexpr const char* every_kind = R"({"devices": [{"kind": "generic", "slot": 3,
  "vendor_id": "0x1111", "device_id": "0x0007", "expansion_rom": 32768,
  "bars": [{"type": "io", "size": 32},
           {"type": "memory", "size": 4096},
           {"type": "memory", "size": 16384, "below_1mb": true},
           {"type": "memory64", "size": "0x100000", "prefetchable": true},
           {"type": "none"}]}]})";

constexpr std::uint8_t dev = 3 << 3;

// Sizes a BAR the way a program does and puts it back.
std::uint32_t size_mask(Machine& m, std::uint8_t devfn, std::uint8_t reg) {
    const std::uint32_t old = cfg_read(m, 0, devfn, reg, 4);
    cfg_write(m, 0, devfn, reg, 4, 0xFFFFFFFF);
    const std::uint32_t mask = cfg_read(m, 0, devfn, reg, 4);
    cfg_write(m, 0, devfn, reg, 4, old);
    EXPECT_EQ(cfg_read(m, 0, devfn, reg, 4), old);
    return mask;
}

TEST_F(BarTest, EachKindSizesByWritingAllOnes) {
    auto m = open(every_kind);
    struct Case {
        std::uint8_t reg;
        std::uint32_t mask;
    } cases[] = {
        {0x10, 0xFFFFFFE1},  // I/O, 32 bytes
        {0x14, 0xFFFFF000},  // memory anywhere (32), 4 KB
        {0x18, 0xFFFFC002},  // memory below 1 MB, 16 KB
        {0x1C, 0xFFF0000C},  // 64-bit prefetchable, 1 MB
        {0x20, 0xFFFFFFFF},  // its upper half
        {0x24, 0x00000000},  // no BAR
        {0x30, 0xFFFF8001},  // expansion ROM, 32 KB, with its enable bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reg));
        EXPECT_EQ(size_mask(*m, dev, c.reg), c.mask);
    }
}

TEST_F(BarTest, PowerOnPlacesEachKindInItsRange) {
    auto m = open(every_kind);
    const std::uint32_t io = cfg_read(*m, 0, dev, 0x10, 4);
    const std::uint32_t anywhere = cfg_read(*m, 0, dev, 0x14, 4);
    const std::uint32_t low = cfg_read(*m, 0, dev, 0x18, 4);
    const std::uint32_t wide = cfg_read(*m, 0, dev, 0x1C, 4);
    EXPECT_EQ(io, 0xE001u);
    EXPECT_GE(low & ~0xFu, 0xD0000u);
    EXPECT_LT(low & ~0xFu, 0xE0000u);
    EXPECT_EQ(low & 0xFu, 0x2u);
    EXPECT_GE(anywhere, 0x100000u);
    EXPECT_GE(wide & ~0xFu, 0x100000u);
    EXPECT_EQ(cfg_read(*m, 0, dev, 0x20, 4), 0u);
    // Every address is aligned to its size.
    EXPECT_EQ(anywhere % 4096, 0u);
    EXPECT_EQ((wide & ~0xFu) % 0x100000, 0u);
    EXPECT_EQ((low & ~0xFu) % 16384, 0u);
    // Decode on, bus mastering off.
    EXPECT_EQ(cfg_read(*m, 0, dev, 0x04, 2), 0x0003u);
}

TEST_F(BarTest, IoIsAssignedFromE000DownAndDecodesOnlyWhileEnabled) {
    auto m = open(R"({"devices": [
      {"kind": "generic", "slot": 1, "bars": [{"type": "io", "size": 256}]},
      {"kind": "generic", "slot": 2, "bars": [{"type": "io", "size": 16}, {"type": "io", "size": 64}]}]})");
    EXPECT_EQ(cfg_read(*m, 0, 1 << 3, 0x10, 4), 0xE001u);
    EXPECT_EQ(cfg_read(*m, 0, 2 << 3, 0x10, 4), 0xDFF1u);
    EXPECT_EQ(cfg_read(*m, 0, 2 << 3, 0x14, 4), 0xDF81u);
    m->out8(0xE010, 0x5A);
    EXPECT_EQ(m->in8(0xE010), 0x5A);
    cfg_write(*m, 0, 1 << 3, 0x04, 2, 0x0000);
    EXPECT_EQ(m->in8(0xE010), 0xFF) << "nothing answers once I/O decode is off";
    EXPECT_EQ(m->in32(0x1234), 0xFFFFFFFFu);
}

TEST_F(BarTest, LowMemoryBarIsReachedThroughPhysicalMemory) {
    auto m = open(R"({"devices": [{"kind": "generic", "slot": 1,
        "bars": [{"type": "memory", "size": 4096, "below_1mb": true}]}]})");
    const std::uint32_t base = cfg_read(*m, 0, 1 << 3, 0x10, 4) & ~0xFu;
    m->poke8(base + 5, 0x42);
    EXPECT_EQ(m->peek8(base + 5), 0x42);
    EXPECT_EQ(m->peek8(0xF0000), 0xFF) << "nothing at an unassigned upper-memory address";
}

}  // namespace
}  // namespace machine::sim::testing
