// The builder's PCI BIOS calls against a BIOS whose every answer the test
// chooses: what each call passes in which register, which answers count as
// success, and that nothing is stored when the BIOS fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "builder/core/device/pci_bios_services.h"
#include "machine/machine.h"

using namespace builder::core;

namespace {

// A machine that is only a PCI BIOS: the test's function answers each call,
// and the registers of the last call are kept.
class ScriptedBios final : public machine::Machine {
public:
    explicit ScriptedBios(std::function<void(machine::Regs&)> answer) : answer_(std::move(answer)) {}

    // Holds what the builder passed in, not what it got back, because the copy is taken before the
    // answer is written.
    machine::Regs last_call;

    void pci_bios(machine::Regs& regs) override {
        // The copy must come first, since the answer overwrites the same registers: with
        // present_bios, AX goes in as B101h and comes out as 0011h.
        last_call = regs;
        answer_(regs);
    }
    // From here on the machine is inert: reads give all ones and writes are dropped, so a value a
    // test finds stored can only have come through the registers of answer_.
    std::uint8_t in8(std::uint16_t) override { return 0xFF; }
    std::uint16_t in16(std::uint16_t) override { return 0xFFFF; }
    std::uint32_t in32(std::uint16_t) override { return 0xFFFFFFFF; }
    void out8(std::uint16_t, std::uint8_t) override {}
    void out16(std::uint16_t, std::uint16_t) override {}
    void out32(std::uint16_t, std::uint32_t) override {}
    std::uint8_t peek8(std::uint32_t) override { return 0xFF; }
    void poke8(std::uint32_t, std::uint8_t) override {}
    machine::DmaBuffer dma_buffer(std::size_t) override { return {}; }
    void disable_interrupts() override {}
    void enable_interrupts() override {}
    std::uint32_t clock_seconds() override { return 0; }
    void delay_ms(std::uint32_t) override {}
    std::uint64_t clock_us() override { return 0; }
    void delay_us(std::uint32_t) override {}
    std::uint32_t free_memory() override { return 0; }

private:
    std::function<void(machine::Regs&)> answer_;
};

// An installation check answer: mechanism 11h, level 2.10, last bus 3, and
// whatever the case changes about it.
void present_bios(machine::Regs& r) {
    // Setting EAX whole also clears AH, which is the success code; AL carries the mechanism. The
    // level is read from BX and the last bus from CL.
    r.eax = 0x0011;
    r.ebx = 0x0210;
    r.ecx = 0x0003;
    r.edx = machine::pci::signature;
    r.carry = false;
}

// Success takes three things at once: carry clear, AH 0 and the right signature in EDX. Each
// failing case ends in status 1, even where AH holds a code of its own such as 81h.
TEST(BiosPciPresent, StoresTheAnswerOnlyForASignedPlainSuccess) {
    const struct {
        const char* name;
        std::function<void(machine::Regs&)> spoil;
        PciBiosStatus status;
    } cases[] = {
        {"answer as it should be", [](machine::Regs&) {}, 0},
        {"carry set", [](machine::Regs& r) { r.carry = true; }, 1},
        {"AH not 0", [](machine::Regs& r) { r.set_ah(0x81); }, 1},
        {"wrong signature", [](machine::Regs& r) { r.edx = 0x20494350 ^ 0x20; }, 1},
        {"nothing answers", [](machine::Regs& r) { r = machine::Regs{}; r.eax = 0xB101; }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The good answer is laid down first and then spoiled, so a case differs from success only
        // in what it names. The wrong signature has one bit turned over, 50h to 70h in its low
        // byte. Where nothing answers, AH still holds the B1h of the call and so is not 0.
        ScriptedBios bios([&](machine::Regs& r) {
            present_bios(r);
            c.spoil(r);
        });
        // The EEh fillers match no part of the answer, so a value stored despite a failure would
        // show.
        std::uint8_t mechanism = 0xEE;
        std::uint16_t level = 0xEEEE;
        std::uint8_t last_bus = 0xEE;
        EXPECT_EQ(bios_pci_present(bios, &mechanism, &level, &last_bus), c.status);
        EXPECT_EQ(bios.last_call.ax(), 0xB101);
        const bool stored = c.status == 0;
        EXPECT_EQ(mechanism, stored ? 0x11 : 0xEE);
        EXPECT_EQ(level, stored ? 0x0210 : 0xEEEE);
        EXPECT_EQ(last_bus, stored ? 3 : 0xEE);
    }
}

// Each out pointer may be null independently of the others, and a call with none at all still
// reports whether a BIOS is there.
TEST(BiosPciPresent, TakesAnyOutParameterAlone) {
    ScriptedBios bios(present_bios);
    std::uint8_t last_bus = 0;
    EXPECT_EQ(bios_pci_present(bios, nullptr, nullptr, &last_bus), 0);
    EXPECT_EQ(last_bus, 3);
    std::uint16_t level = 0;
    EXPECT_EQ(bios_pci_present(bios, nullptr, &level, nullptr), 0);
    EXPECT_EQ(level, 0x0210);
    EXPECT_EQ(bios_pci_present(bios, nullptr, nullptr, nullptr), 0);
}

// How a call ends: AH and the carry flag, and the status they make.
struct Ending {
    const char* name;
    std::uint8_t ah;
    bool carry;
    // Carry decides first and gives 1 whatever AH says; without carry, AH itself is the status. So
    // AH 86h makes 1 with carry and 86h without.
    PciBiosStatus status;
};

TEST(BiosFindPciDevice, PassesTheIdsAndIndexAndGivesThePlaceFound) {
    const Ending cases[] = {
        {"found", 0x00, false, 0},
        {"past the last match", 0x86, true, 1},
        {"return code without carry", 0x86, false, 0x86},
        {"bad vendor ID", 0x83, false, 0x83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBios bios([&](machine::Regs& r) {
            // A place is given in every case, failures included, so the fillers below survive only
            // if the call checks the status before storing. BH is the bus and BL is 5 << 3 = 28h.
            r.ebx = 0x0228;  // bus 2, device 5 function 0
            r.set_ah(c.ah);
            r.carry = c.carry;
        });
        std::uint8_t bus = 0xEE;
        std::uint8_t devfn = 0xEE;
        // The device ID comes before the vendor ID in the arguments; they must arrive in CX and DX
        // in that order, with the match index in SI.
        EXPECT_EQ(bios_find_pci_device(bios, 0x7200, 0x4B4C, 3, &bus, &devfn), c.status);
        EXPECT_EQ(bios.last_call.ax(), 0xB102);
        EXPECT_EQ(bios.last_call.cx(), 0x7200);
        EXPECT_EQ(bios.last_call.dx(), 0x4B4C);
        EXPECT_EQ(bios.last_call.si(), 3);
        EXPECT_EQ(bus, c.status == 0 ? 2 : 0xEE);
        EXPECT_EQ(devfn, c.status == 0 ? 0x28 : 0xEE);
    }
}

TEST(BiosCfgRead, EachWidthPassesItsSubFunctionAndKeepsItsBits) {
    ScriptedBios bios([](machine::Regs& r) {
        // Four different bytes, so that a read taking the wrong part of ECX cannot pass: the byte
        // must be D4h and the word C3D4h.
        r.ecx = 0xA1B2C3D4;
        r.set_ah(0);
        r.carry = false;
    });
    std::uint8_t byte = 0;
    std::uint16_t word = 0;
    std::uint32_t dword = 0;
    std::uint32_t whole = 0;

    EXPECT_EQ(bios_read_cfg_byte(bios, 1, 0x29, 0x0B, &byte), 0);
    EXPECT_EQ(bios.last_call.ax(), 0xB108);
    // Bus 1 goes into BH and 29h, device 5 function 1, into BL.
    EXPECT_EQ(bios.last_call.bx(), 0x0129);
    EXPECT_EQ(bios.last_call.di(), 0x0B);
    EXPECT_EQ(byte, 0xD4);

    EXPECT_EQ(bios_read_cfg_word(bios, 0, 0x28, 0x02, &word), 0);
    EXPECT_EQ(bios.last_call.ax(), 0xB109);
    EXPECT_EQ(word, 0xC3D4);

    EXPECT_EQ(bios_read_cfg_dword(bios, 0, 0x28, 0xFC, &dword), 0);
    EXPECT_EQ(bios.last_call.ax(), 0xB10A);
    EXPECT_EQ(bios.last_call.di(), 0xFC);
    EXPECT_EQ(dword, 0xA1B2C3D4u);

    // The shared read hands over ECX whole, whatever the width.
    EXPECT_EQ(bios_cfg_read(bios, 0x08, 0, 0x28, 0, &whole), 0);
    // Sub-function 08h asks for a byte, yet all 32 bits arrive, so cutting the value down to its
    // width is left to the caller of the shared read.
    EXPECT_EQ(whole, 0xA1B2C3D4u);
}

TEST(BiosCfgRead, AFailedReadStoresNothing) {
    const Ending cases[] = {
        {"carry", 0x87, true, 1},
        {"return code without carry", 0x87, false, 0x87},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBios bios([&](machine::Regs& r) {
            // ECX holds a plausible value even though the call fails; it must not reach the
            // caller's variables.
            r.ecx = 0x12345678;
            r.set_ah(c.ah);
            r.carry = c.carry;
        });
        std::uint8_t byte = 0xEE;
        std::uint16_t word = 0xEEEE;
        std::uint32_t dword = 0xEEEEEEEE;
        EXPECT_EQ(bios_read_cfg_byte(bios, 0, 0, 0x0B, &byte), c.status);
        EXPECT_EQ(bios_read_cfg_word(bios, 0, 0, 0x02, &word), c.status);
        EXPECT_EQ(bios_read_cfg_dword(bios, 0, 0, 0x10, &dword), c.status);
        EXPECT_EQ(byte, 0xEE);
        EXPECT_EQ(word, 0xEEEE);
        EXPECT_EQ(dword, 0xEEEEEEEEu);
    }
}

// An absent device reads all ones; telling it apart is the caller's task.
TEST(BiosCfgRead, PassesAllOnesOnAsRead) {
    ScriptedBios bios([](machine::Regs& r) {
        // Carry is left as the call passed it, so the status of 0 expected below also needs the
        // builder to go in with carry clear.
        r.ecx = 0xFFFFFFFF;
        r.set_ah(0);
    });
    std::uint16_t vendor = 0;
    EXPECT_EQ(bios_read_cfg_word(bios, 0, 0xF8, 0x00, &vendor), 0);
    EXPECT_EQ(vendor, 0xFFFF);
}

}  // namespace
