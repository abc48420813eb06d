// The PCI BIOS functions over a configuration-space source of the test's
// own: statuses, carry flag, search order and the registers they leave.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "machine/pci_bios_emulation.h"
#include "machine/tests/bios_registers.h"

namespace {

using machine::PciAddress;
using machine::PciBiosBehaviour;
using machine::PciBiosEmulation;
using machine::Regs;
namespace pci = machine::pci;

// Packs the device number into bits 3 to 7 and the function into bits 0 to 2, as BL carries them:
// dev(3, 6) is 3 * 8 + 6, or 1Eh. Keep device below 32 and function below 8, or the two overlap or
// lose bits in the cast.
constexpr std::uint8_t dev(unsigned device, unsigned function = 0) {
    return static_cast<std::uint8_t>(device << 3 | function);
}

// Functions with plain 256-byte configuration spaces; nothing else answers.
class TinySource : public machine::ConfigSpaceSource {
public:
    // Independent of the spaces added, so a test can place a function on a bus above it.
    std::uint8_t last = 0;
    // Answers configuration cycles but is not listed for the searches.
    std::set<unsigned> unlisted;

    // Adding the same address again wipes its space and starts over. The returned reference stays
    // good while more functions are added, because a std::map does not move its elements.
    std::array<std::uint8_t, 256>& add(std::uint8_t bus, std::uint8_t devfn, std::uint16_t vendor,
                                       std::uint16_t device, std::uint32_t class_code = 0xFF0000,
                                       std::uint8_t header_type = 0) {
        auto& space = spaces_[key({bus, devfn})];
        space.fill(0);
        put(space, 0x00, vendor, 2);
        put(space, 0x02, device, 2);
        // The shift leaves the revision byte at 08h zero. Class 01018Ah is stored as 8Ah at 09h,
        // 01h at 0Ah and 01h at 0Bh.
        put(space, 0x08, class_code << 8, 4);
        space[0x0E] = header_type;
        return space;
    }
    std::uint8_t byte(PciAddress at, std::uint8_t reg) const { return spaces_.at(key(at))[reg]; }

    std::vector<PciAddress> functions() const override {
        std::vector<PciAddress> out;
        // The map's key order makes the list sorted by bus, device and function, whatever the
        // order of the add calls.
        for (const auto& [k, space] : spaces_) {
            if (unlisted.count(k) == 0) {
                out.push_back({static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k)});
            }
        }
        return out;
    }
    std::uint8_t last_bus() const override { return last; }
    // Bytes are joined lowest first. An address without a space gives all 32 bits set whatever the
    // width, so narrowing is left to the caller, which must also keep reg + width within 256.
    std::uint32_t read(PciAddress at, std::uint8_t reg, unsigned width) override {
        const auto found = spaces_.find(key(at));
        if (found == spaces_.end()) return 0xFFFFFFFFu;
        std::uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{found->second[reg + i]} << (8 * i);
        return value;
    }
    void write(PciAddress at, std::uint8_t reg, unsigned width, std::uint32_t value) override {
        // Counted before the lookup, so a write to an empty place counts too. A count of zero
        // therefore proves that no write came through at all, not just that no space changed.
        ++writes;
        const auto found = spaces_.find(key(at));
        if (found != spaces_.end()) put(found->second, reg, value, width);
    }

    // Bus 1, devfn 18h becomes 118h. functions() undoes this with a shift and a cast to the low
    // byte, so the two must change together.
    static unsigned key(PciAddress at) { return unsigned{at.bus} << 8 | at.devfn; }
    unsigned writes = 0;

private:
    // Little-endian, the mirror of read(): vendor 1111h and device 2233h become the bytes 11 11 33
    // 22, which read back as the dword 22331111h.
    static void put(std::array<std::uint8_t, 256>& space, unsigned reg, std::uint32_t value, unsigned width) {
        for (unsigned i = 0; i < width; ++i) space[reg + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    std::map<unsigned, std::array<std::uint8_t, 256>> spaces_;  // ordered by bus, then devfn
};

// Works on a register set of its own and returns what the call left in it. The searches take their
// match index in esi, the configuration functions their register number in edi.
Regs call(PciBiosEmulation& bios, std::uint8_t function, std::uint32_t ebx = 0, std::uint32_t ecx = 0,
          std::uint32_t edx = 0, std::uint32_t esi = 0, std::uint32_t edi = 0) {
    Regs r = machine::testing::bios_registers(function, ebx, ecx, edx, esi, edi);
    bios.call(r);
    return r;
}

TEST(PciBiosEmulation, InstallationCheckReportsTheBehaviourAndTheSourcesLastBus) {
    struct Case {
        const char* name;
        PciBiosBehaviour behaviour;
        bool carry;
        std::uint8_t ah;
        bool signature;
    } cases[] = {
        {"plain", {}, false, 0x00, true},
        {"carry set", {.carry_set = true}, true, 0x00, true},
        {"wrong signature", {.wrong_signature = true}, false, 0x00, false},
        {"bad status", {.bad_status = true}, false, 0x81, true},
        {"carry set everywhere", {.carry_set_everywhere = true}, true, 0x00, true},
        {"mechanism 2 with special cycles, level 3.00",
         {.hardware_mechanism = 0x22, .level_major = 0x03, .level_minor = 0x00}, false, 0x00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinySource source;
        source.last = 4;
        PciBiosEmulation bios(c.behaviour, source);
        // EBX and ECX start as all ones and EDI as 1234h, so a register part the call fails to
        // set, or sets without need, shows up in the checks below.
        const Regs r = call(bios, pci::installation_check, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0x1234);
        EXPECT_EQ(r.carry, c.carry);
        EXPECT_EQ(r.ah(), c.ah);
        // Compared as a truth value, so the wrong-signature row accepts any EDX other than the
        // real one.
        EXPECT_EQ(r.edx == pci::signature, c.signature);
        // Expected values come from the behaviour under test, so rows that leave these fields out
        // follow its defaults.
        EXPECT_EQ(r.al(), c.behaviour.hardware_mechanism);
        EXPECT_EQ(r.bh(), c.behaviour.level_major);
        EXPECT_EQ(r.bl(), c.behaviour.level_minor);
        EXPECT_EQ(r.cl(), 4);
        EXPECT_EQ(r.ch(), 0xFF) << "only CL carries the last bus";
        EXPECT_EQ(r.edi, 0u) << "no protected-mode entry point";
    }
}

TEST(PciBiosEmulation, WithoutBiosOrForAnotherInterruptFunctionOnlyTheCarryFlagChanges) {
    TinySource source;
    // This device has the IDs loaded into ECX and EDX below, so a search that ran by mistake would
    // have something to find.
    source.add(0, dev(1), 0x1111, 0x0001);
    PciBiosEmulation absent({.present = false}, source);
    PciBiosEmulation present({}, source);
    struct Case {
        PciBiosEmulation& bios;
        std::uint32_t eax;
    } cases[] = {
        {absent, 0xB101}, {absent, 0xB102}, {absent, 0xB103}, {absent, 0xB10A}, {absent, 0xB10D},
        {present, 0xB001}, {present, 0x0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eax);
        Regs r;
        r.eax = c.eax;
        r.ebx = 0x1234;
        r.ecx = 0x0001;
        r.edx = 0x1111;
        r.edi = 0x10;
        c.bios.call(r);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.eax, c.eax);
        EXPECT_EQ(r.ebx, 0x1234u);
        EXPECT_EQ(r.ecx, 0x0001u);
        EXPECT_EQ(r.edx, 0x1111u);
    }
    EXPECT_EQ(source.writes, 0u);
}

TEST(PciBiosEmulation, UnknownFunctionsAre81hWithCarry) {
    TinySource source;
    PciBiosEmulation bios({}, source);
    // 06h, 0Eh and 0Fh are functions the PCI BIOS standard defines (special cycle, interrupt
    // routing, interrupt setting); here they get the same answer as numbers it leaves unassigned.
    for (std::uint8_t fn : std::initializer_list<std::uint8_t>{0x00, 0x04, 0x05, 0x06, 0x07, 0x0E, 0x0F, 0x81, 0xFF}) {
        SCOPED_TRACE(int(fn));
        const Regs r = call(bios, fn);
        EXPECT_EQ(r.ah(), 0x81);
        EXPECT_TRUE(r.carry);
    }
}

TEST(PciBiosEmulation, FindDeviceCountsMatchesInBusDeviceFunctionOrderUpToTheLastBus) {
    TinySource source;
    source.last = 1;
    source.add(2, dev(0), 0x2222, 0x0009);  // past the last bus
    source.add(1, dev(0), 0x2222, 0x0009);
    source.add(0, dev(9), 0x2222, 0x0009);
    // The 80h header marks device 3 as multi-function. Without it function 6 would be passed over,
    // and index 1 would give device 9 instead.
    source.add(0, dev(3), 0x2222, 0x0009, 0xFF0000, 0x80);
    source.add(0, dev(3, 6), 0x2222, 0x0009);
    source.add(0, dev(4), 0x2222, 0x0008);
    source.add(0, dev(5), 0x3333, 0x0009);
    PciBiosEmulation bios({}, source);
    struct Case {
        std::uint16_t index;
        std::uint8_t status, bus, devfn;
    } cases[] = {
        {0, 0x00, 0, dev(3)}, {1, 0x00, 0, dev(3, 6)}, {2, 0x00, 0, dev(9)},
        {3, 0x00, 1, dev(0)}, {4, 0x86, 0, 0},         {0xFFFF, 0x86, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The device ID goes in CX, the vendor in DX and the index in SI. ABCDh in BX is a marker
        // that must survive a failed search.
        const Regs r = call(bios, pci::find_device, 0xABCD, 0x0009, 0x2222, c.index);
        EXPECT_EQ(r.ah(), c.status);
        EXPECT_EQ(r.carry, c.status != 0);
        if (c.status == 0) {
            EXPECT_EQ(r.bh(), c.bus);
            EXPECT_EQ(r.bl(), c.devfn);
        } else {
            EXPECT_EQ(r.bx(), 0xABCD) << "nothing stored on failure";
        }
    }
    EXPECT_EQ(call(bios, pci::find_device, 0, 0x0009, 0x4444).ah(), 0x86) << "no such vendor";
    EXPECT_EQ(call(bios, pci::find_device, 0, 0x0007, 0x2222).ah(), 0x86) << "no such device ID";
    // FFFFh is what an empty place reads as its vendor, so it gets a status of its own, 83h,
    // instead of the 86h of a search without a match.
    const Regs bad = call(bios, pci::find_device, 0xABCD, 0xFFFF, 0xFFFF);
    EXPECT_EQ(bad.ah(), 0x83);
    EXPECT_TRUE(bad.carry);
    EXPECT_EQ(bad.bx(), 0xABCD);
}

TEST(PciBiosEmulation, FunctionsAboveZeroAreFoundOnlyBehindAMultiFunctionHeader) {
    struct Case {
        const char* name;
        bool function_0;
        std::uint8_t header_type;
        bool listed;  // function 0 among the functions the searches see
        bool found;
    } cases[] = {
        {"single-function header", true, 0x00, true, false},
        {"multi-function header", true, 0x80, true, true},
        {"multi-function bridge header", true, 0x81, true, true},
        {"no function 0", false, 0x00, true, false},
        {"function 0 answers but is not listed", true, 0x80, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinySource source;
        // Function 0 has another device ID and class than function 3, so it can never be the match
        // itself.
        if (c.function_0) source.add(0, dev(7), 0x2222, 0x0001, 0x060000, c.header_type);
        if (!c.listed) source.unlisted.insert(TinySource::key({0, dev(7)}));
        source.add(0, dev(7, 3), 0x2222, 0x0002, 0x020000);
        PciBiosEmulation bios({}, source);
        const Regs by_ids = call(bios, pci::find_device, 0, 0x0002, 0x2222);
        const Regs by_class = call(bios, pci::find_class_code, 0, 0x020000);
        // Both searches have to apply the same rule, so each row is checked by IDs and by class.
        for (const Regs& r : {by_ids, by_class}) {
            EXPECT_EQ(r.ah(), c.found ? 0x00 : 0x86);
            if (c.found) {
                EXPECT_EQ(r.bl(), dev(7, 3));
            }
        }
        EXPECT_EQ(call(bios, pci::read_config_word, dev(7, 3), 0, 0, 0, 0).cx(), 0x2222)
            << "configuration cycles reach it all the same";
    }
}

TEST(PciBiosEmulation, FindClassCodeMatchesBaseClassSubClassAndInterface) {
    TinySource source;
    source.add(0, dev(0), 0x1111, 1, 0x060000);
    source.add(0, dev(1), 0x1111, 2, 0x01018A);
    source.add(0, dev(4), 0x1111, 3, 0x020000);
    source.add(0, dev(6), 0x1111, 4, 0x020000);
    PciBiosEmulation bios({}, source);
    struct Case {
        std::uint32_t ecx;
        std::uint16_t index;
        std::uint8_t status, devfn;
    } cases[] = {
        {0x060000, 0, 0x00, dev(0)}, {0x020000, 0, 0x00, dev(4)}, {0x020000, 1, 0x00, dev(6)},
        {0x020000, 2, 0x86, 0},      {0x010100, 0, 0x86, 0},      {0x01018A, 0, 0x00, dev(1)},
        {0x000000, 0, 0x86, 0},      {0xFF060000, 0, 0x00, dev(0)},  // ECX's top byte is not the class
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ecx);
        const Regs r = call(bios, pci::find_class_code, 0xABCD, c.ecx, 0, c.index);
        EXPECT_EQ(r.ah(), c.status);
        EXPECT_EQ(r.carry, c.status != 0);
        // On failure BL must still hold CDh, the low byte of the marker passed in.
        EXPECT_EQ(r.bl(), c.status == 0 ? c.devfn : 0xCD);
    }
}

TEST(PciBiosEmulation, ConfigurationReadsFillOnlyTheirPartOfEcx) {
    TinySource source;
    auto& space = source.add(0, dev(2), 0x1111, 0x2233);
    // Each register from 40h up holds its own number, so a result names the registers it came
    // from: the dword at FCh is FFFEFDFCh. Filling through the reference bypasses write() and its
    // counter.
    for (unsigned i = 0x40; i < 0x100; ++i) space[i] = static_cast<std::uint8_t>(i);
    source.last = 0;
    PciBiosEmulation bios({}, source);
    struct Case {
        std::uint8_t function;
        std::uint8_t bus, devfn;
        std::uint16_t reg;
        std::uint32_t ecx;
    } cases[] = {
        {pci::read_config_byte, 0, dev(2), 0x41, 0xAAAAAA41},
        {pci::read_config_byte, 0, dev(2), 0xFF, 0xAAAAAAFF},
        {pci::read_config_word, 0, dev(2), 0x02, 0xAAAA2233},
        {pci::read_config_word, 0, dev(2), 0xFE, 0xAAAAFFFE},
        {pci::read_config_dword, 0, dev(2), 0x00, 0x22331111},
        {pci::read_config_dword, 0, dev(2), 0xFC, 0xFFFEFDFC},
        {pci::read_config_word, 0, dev(3), 0x00, 0xAAAAFFFF},  // an empty place reads all ones
        {pci::read_config_dword, 5, dev(2), 0x00, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // Registers here stay below 1000, so the trace number shows both parts: function 8 with
        // register 41h gives 8065.
        SCOPED_TRACE(int(c.function) * 1000 + c.reg);
        const Regs r = call(bios, c.function, std::uint32_t{c.bus} << 8 | c.devfn, 0xAAAAAAAA, 0, 0, c.reg);
        EXPECT_EQ(r.ah(), 0x00);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(r.ecx, c.ecx);
    }
}

TEST(PciBiosEmulation, ConfigurationWritesTakeOnlyTheirWidthOfEcx) {
    struct Case {
        std::uint8_t function;
        std::uint16_t reg;
        // The window starts one byte before 44h and ends one after 47h, so a write that is too
        // wide or misplaced shows as a nonzero neighbour.
        std::array<std::uint8_t, 6> bytes;  // registers 43h-48h afterwards
    } cases[] = {
        {pci::write_config_byte, 0x45, {0x00, 0x00, 0x44, 0x00, 0x00, 0x00}},
        {pci::write_config_word, 0x44, {0x00, 0x44, 0x33, 0x00, 0x00, 0x00}},
        {pci::write_config_dword, 0x44, {0x00, 0x44, 0x33, 0x22, 0x11, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.function));
        // A fresh source for each row keeps one row's bytes out of the next one's window.
        TinySource source;
        source.add(0, dev(2), 0x1111, 0x2233);
        PciBiosEmulation bios({}, source);
        const Regs r = call(bios, c.function, dev(2), 0x11223344, 0, 0, c.reg);
        EXPECT_EQ(r.ah(), 0x00);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(r.ecx, 0x11223344u);
        for (std::uint8_t i = 0; i < c.bytes.size(); ++i) {
            EXPECT_EQ(source.byte({0, dev(2)}, static_cast<std::uint8_t>(0x43 + i)), c.bytes[i]) << int(i);
        }
    }
}

TEST(PciBiosEmulation, RegistersMisalignedOrPastFFhAre87hAndReachNothing) {
    struct Case {
        std::uint8_t function;
        std::uint16_t reg;
        std::uint8_t status;
    } cases[] = {
        {pci::read_config_byte, 0x100, 0x87},   {pci::read_config_byte, 0x7F, 0x00},
        {pci::read_config_word, 0x01, 0x87},    {pci::read_config_word, 0x3F, 0x87},
        {pci::read_config_word, 0x3E, 0x00},    {pci::read_config_word, 0x100, 0x87},
        {pci::read_config_dword, 0x02, 0x87},   {pci::read_config_dword, 0x03, 0x87},
        {pci::read_config_dword, 0x104, 0x87},  {pci::read_config_dword, 0x3C, 0x00},
        {pci::write_config_byte, 0x100, 0x87},  {pci::write_config_byte, 0x41, 0x00},
        {pci::write_config_word, 0x41, 0x87},   {pci::write_config_word, 0x42, 0x00},
        {pci::write_config_dword, 0x42, 0x87},  {pci::write_config_dword, 0xFFFC, 0x87},
        {pci::write_config_dword, 0x40, 0x00},
    };
    for (const Case& c : cases) {
        // The factor exceeds the largest 16-bit register number, so function and register cannot
        // run together in the trace.
        SCOPED_TRACE(int(c.function) * 100000 + c.reg);
        TinySource source;
        source.add(0, dev(2), 0x1111, 0x2233);
        PciBiosEmulation bios({}, source);
        const Regs r = call(bios, c.function, dev(2), 0x5A5A5A5A, 0, 0, c.reg);
        EXPECT_EQ(r.ah(), c.status);
        EXPECT_EQ(r.carry, c.status != 0);
        if (c.status != 0) {
            EXPECT_EQ(r.ecx, 0x5A5A5A5Au) << "a refused read stores nothing";
            EXPECT_EQ(source.writes, 0u) << "a refused write reaches nothing";
        }
    }
}

TEST(PciBiosEmulation, CarrySetEverywhereKeepsEachFunctionsAnswer) {
    TinySource source;
    source.add(0, dev(1), 0x1111, 0x0001, 0x020000);
    // With this behaviour carry no longer tells success from failure; only AH does, 00h for the
    // two calls that work and 86h for the class that is not there.
    PciBiosEmulation bios({.carry_set_everywhere = true}, source);
    const Regs found = call(bios, pci::find_device, 0, 0x0001, 0x1111);
    EXPECT_TRUE(found.carry);
    EXPECT_EQ(found.ah(), 0x00);
    EXPECT_EQ(found.bl(), dev(1));
    const Regs read = call(bios, pci::read_config_word, dev(1), 0, 0, 0, 0);
    EXPECT_TRUE(read.carry);
    EXPECT_EQ(read.cx(), 0x1111);
    const Regs missing = call(bios, pci::find_class_code, 0, 0x030000);
    EXPECT_TRUE(missing.carry);
    EXPECT_EQ(missing.ah(), 0x86);
}

}  // namespace
