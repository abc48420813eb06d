// A back end made of nothing but a configuration-space source, a port
// transport and a clock: the common half answers the BIOS from the source,
// hands every port width to the transport and takes its time from the
// clock.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "machine/back_end_machine.h"
#include "machine/tests/bios_registers.h"

namespace {

using machine::PciAddress;
namespace pci = machine::pci;

// Bus 2 and device/function byte 28h differ from each other and from zero, so swapped or dropped
// address parts would be noticed.
constexpr PciAddress board{2, 5 << 3};

// One function, IDs 4B4C:7200, on a machine whose last bus is 2.
class OneFunction final : public machine::ConfigSpaceSource {
public:
    std::vector<PciAddress> functions() const override { return {board}; }
    std::uint8_t last_bus() const override { return 2; }
    // The IDs form one little-endian dword that is shifted down to the register asked for: two
    // bytes at register 2 give 72004B4Ch >> 16 = 7200h. Registers from 4 up read as zero.
    std::uint32_t read(PciAddress at, std::uint8_t reg, unsigned width) override {
        if (at != board) return 0xFFFFFFFFu;
        const std::uint32_t ids = 0x72004B4Cu;
        const std::uint32_t value = reg < 4 ? ids >> (8 * reg) : 0;
        // Width 4 is handled apart because shifting a 32-bit one by 32 bits is undefined in C++.
        return width == 4 ? value : value & ((1u << (8 * width)) - 1);
    }
    void write(PciAddress, std::uint8_t, unsigned, std::uint32_t) override {}
};

// Time stands still until a test sets `now` or the machine passes time. `passed` counts just the
// second kind, so a test can jump `now` and still see exactly what the machine asked for.
class SteppedClock final : public machine::Clock {
public:
    std::uint64_t now = 0;
    std::uint64_t passed = 0;
    std::uint64_t now_ns() override { return now; }
    void pass_ns(std::uint64_t ns) override {
        passed += ns;
        now += ns;
    }
};

// The overrides give the base class its three sources, and the base's public in, out, delay and
// BIOS calls end up in them. Each port access is logged in order, for comparison as a whole.
class TinyBackEnd final : public machine::BackEndMachine {
public:
    // Every port reads this, cut to the access's width.
    std::uint32_t port_value = 0x12345678;
    std::vector<std::tuple<std::uint16_t, unsigned, std::uint32_t>> accesses;  // port, width, value written
    SteppedClock clock;

    std::uint8_t peek8(std::uint32_t) override { return 0xFF; }
    void poke8(std::uint32_t, std::uint8_t) override {}
    machine::DmaBuffer dma_buffer(std::size_t) override { return {}; }

private:
    machine::ConfigSpaceSource& config_space() override { return source_; }
    machine::Clock& machine_clock() override { return clock; }
    std::uint32_t port_read(std::uint16_t port, unsigned width) override {
        // A read has no value to log, so it is recorded with 0 in that place.
        accesses.emplace_back(port, width, 0);
        return width == 4 ? port_value : port_value & ((1u << (8 * width)) - 1);
    }
    void port_write(std::uint16_t port, unsigned width, std::uint32_t value) override {
        accesses.emplace_back(port, width, value);
    }

    OneFunction source_;
};

TEST(BackEndMachine, AnswersTheBiosFromItsSource) {
    TinyBackEnd m;
    machine::Regs check = machine::testing::bios_registers(pci::installation_check);
    m.pci_bios(check);
    EXPECT_FALSE(check.carry);
    EXPECT_EQ(check.edx, pci::signature);
    EXPECT_EQ(check.cl(), 2) << "the source's last bus";

    // The search takes the device ID in ECX, the vendor ID in EDX and the index in ESI, here 0 for
    // the first match.
    machine::Regs find = machine::testing::bios_registers(pci::find_device, 0, 0x7200, 0x4B4C, 0);
    m.pci_bios(find);
    EXPECT_FALSE(find.carry);
    EXPECT_EQ(find.bh(), board.bus);
    EXPECT_EQ(find.bl(), board.devfn);

    // EBX carries bus 2 and device/function 28h as 0228h, and EDI carries register 2, the device
    // ID's half of the first dword.
    machine::Regs read = machine::testing::bios_registers(pci::read_config_word, board.bus << 8 | board.devfn, 0,
                                                          0, 0, 0x02);
    m.pci_bios(read);
    EXPECT_FALSE(read.carry);
    EXPECT_EQ(read.cx(), 0x7200);
}

TEST(BackEndMachine, HandsEveryPortWidthToItsTransportAndTakesItsTimeFromItsClock) {
    TinyBackEnd m;
    // The transport cuts 12345678h to the width it is told, so 78h and 5678h show that the right
    // width arrived.
    EXPECT_EQ(m.in8(0x300), 0x78);
    EXPECT_EQ(m.in16(0x302), 0x5678);
    EXPECT_EQ(m.in32(0x304), 0x12345678u);
    m.out8(0x310, 0xAB);
    m.out16(0x312, 0xABCD);
    m.out32(0x314, 0x89ABCDEF);
    const std::vector<std::tuple<std::uint16_t, unsigned, std::uint32_t>> expected = {
        {0x300, 1, 0}, {0x302, 2, 0}, {0x304, 4, 0}, {0x310, 1, 0xAB}, {0x312, 2, 0xABCD}, {0x314, 4, 0x89ABCDEF},
    };
    EXPECT_EQ(m.accesses, expected);

    // One nanosecond short of four seconds tells rounding down from rounding up.
    m.clock.now = 3'999'999'999;
    EXPECT_EQ(m.clock_seconds(), 3u) << "whole seconds";
    m.delay_ms(7);
    EXPECT_EQ(m.clock.passed, 7'000'000u);
    EXPECT_EQ(m.clock_seconds(), 4u);
    // 3,999,999,999 ns plus 7 ms is 4,006,999,999 ns, which is 4 whole seconds and 4,006,999 whole
    // microseconds.
    EXPECT_EQ(m.clock_us(), 4'006'999u);
    m.delay_us(3);
    EXPECT_EQ(m.clock.passed, 7'003'000u);
    // This back end doesn't override free_memory(), so the common half's default is what comes
    // back.
    EXPECT_EQ(m.free_memory(), machine::default_free_memory);
}

}  // namespace
