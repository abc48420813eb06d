// Virtual time: costs of accesses, delays, the timer interrupt and the
// battery clock.
#include "machine/sim/pc/sim_time.h"
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

TEST(VirtualClock, TimerTakes200usEvery55msOnlyWithInterruptsEnabled) {
    VirtualClock c;
    c.advance(54 * ns_per_ms);
    EXPECT_EQ(c.timer_interrupts(), 0u);
    // The clock goes from 54 to 56 ms and passes the tick at 55 ms. The handler's 200 us come on
    // top of the time asked for, giving 56.2 ms.
    c.advance(2 * ns_per_ms);
    EXPECT_EQ(c.timer_interrupts(), 1u);
    EXPECT_EQ(c.now(), 56 * ns_per_ms + 200 * ns_per_us);

    c.disable_interrupts();
    c.advance(200 * ns_per_ms);  // three ticks fall due, one is kept
    EXPECT_EQ(c.timer_interrupts(), 1u);
    // Time is read just before interrupts return, because the kept tick is served inside
    // enable_interrupts() and its 200 us are charged there.
    const std::uint64_t before = c.now();
    c.enable_interrupts();
    EXPECT_EQ(c.timer_interrupts(), 2u);
    EXPECT_EQ(c.now(), before + 200 * ns_per_us);
    c.enable_interrupts();
    EXPECT_EQ(c.timer_interrupts(), 2u) << "nothing more pending";
}

class MachineTimeTest : public SimFixture {};

TEST_F(MachineTimeTest, AccessesAndDelaysAdvanceTheClock) {
    auto m = open(R"({"devices": []})");
    // Costs are measured from here and added up, so whatever time opening the machine took doesn't
    // matter.
    const auto t0 = sim_status(*m)->now_ns;
    m->in8(0x80);
    EXPECT_EQ(sim_status(*m)->now_ns - t0, port_access_ns);
    m->peek8(0xB8000);
    EXPECT_EQ(sim_status(*m)->now_ns - t0, port_access_ns + memory_access_ns);
    Regs r;
    r.eax = 0xB101;
    m->pci_bios(r);
    EXPECT_EQ(sim_status(*m)->now_ns - t0, port_access_ns + memory_access_ns + bios_call_ns);
    EXPECT_EQ(m->clock_seconds(), 0u);
    m->disable_interrupts();
    EXPECT_FALSE(sim_status(*m)->interrupts_enabled);
    m->delay_ms(2500);
    EXPECT_EQ(m->clock_seconds(), 2u) << "the battery clock runs with interrupts off";
    m->enable_interrupts();
    // About 45 ticks of 55 ms fell due in the 2500 ms, but one at most stays pending while
    // interrupts are off.
    EXPECT_EQ(sim_status(*m)->timer_interrupts, 1u);
}

TEST_F(MachineTimeTest, BusMasterBuffersAndLowMemory) {
    auto m = open(R"({"dma_buffer": "0x9FF02", "devices": []})");
    const DmaBuffer a = m->dma_buffer(100);
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(a.physical, 0x9FF02u);
    const DmaBuffer b = m->dma_buffer(100);
    // The second buffer keeps the first one's offset within 16 bytes. The first ends at 9FF66h, so
    // the earliest address that fits is 9FF72h.
    EXPECT_EQ(b.physical % 16, 2u);
    EXPECT_GE(b.physical, a.physical + 100);
    // 4096 bytes would pass A0000h even from the first buffer's start: 9FF02h + 1000h = A0F02h.
    EXPECT_EQ(m->dma_buffer(4096).data, nullptr) << "it would not end below A0000h";
    a.data[0] = 0x77;
    m->poke8(0xA0000, 0x12);
    EXPECT_EQ(m->peek8(0xA0000), 0x12) << "video memory";
    EXPECT_EQ(m->peek8(0xFFFF0), 0xFF);
    EXPECT_EQ(m->peek8(0x100000), 0xFF);
    EXPECT_EQ(m->peek8(0x9FF02), 0x77) << "the buffer is PC memory";
}

}  // namespace
}  // namespace machine::sim::testing
