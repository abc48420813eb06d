// The PCI BIOS of the simulated PC, register by register.
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

class PciBiosTest : public SimFixture {};

// The slots are listed as 2, 0, 1, so list order and slot order differ. Each device ID is the slot
// plus one, which tells a reader which device answered.
constexpr const char* three_devices = R"({"devices": [
  {"kind": "generic", "slot": 2, "vendor_id": "0x1111", "device_id": "0x0003", "class": "0x03", "subclass": "0x00"},
  {"kind": "generic", "slot": 0, "vendor_id": "0x1111", "device_id": "0x0001", "class": "0x06", "subclass": "0x00"},
  {"kind": "generic", "slot": 1, "vendor_id": "0x1111", "device_id": "0x0002", "class": "0x06", "subclass": "0x01"}
]})";

TEST_F(PciBiosTest, InstallationCheckOfTheDefaultMachine) {
    const auto description = write_default_machine(folder() / "default");
    ASSERT_TRUE(description) << description.error();
    const auto m = open_sim_machine(*description);
    ASSERT_TRUE(m) << m.error();
    const Regs r = bios(**m, pci::installation_check);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ah(), 0x00);
    EXPECT_EQ(r.al(), 0x01);
    // The interface level is in BCD, split over two registers: 2.10 is BH = 02h and BL = 10h.
    EXPECT_EQ(r.bh(), 0x02);
    EXPECT_EQ(r.bl(), 0x10);
    EXPECT_EQ(r.cl(), 0x00);
    // These are the characters "PCI " with the first in the lowest byte: 50h, 43h, 49h, 20h.
    EXPECT_EQ(r.edx, 0x20494350u);
}

// Each case is a fragment of the description's "bios" object. The faults change one part of the
// answer each: carry_set leaves AH = 00h and the signature good, and wrong_signature leaves carry
// and status good.
TEST_F(PciBiosTest, InstallationCheckReportsWhatTheDescriptionSays) {
    struct Case {
        const char* bios;
        bool carry;
        std::uint8_t ah, al, bh, bl, cl;
        bool signature;
    } cases[] = {
        {R"("present": false)", true, 0xB1, 0x01, 0x00, 0x00, 0x00, false},
        {R"("faults": ["carry_set"])", true, 0x00, 0x01, 0x02, 0x10, 0x00, true},
        {R"("faults": ["wrong_signature"])", false, 0x00, 0x01, 0x02, 0x10, 0x00, false},
        {R"("faults": ["bad_status"])", false, 0x81, 0x01, 0x02, 0x10, 0x00, true},
        {R"("hardware_mechanism": "0x11", "interface_level": "2.00", "last_bus": 3)", false, 0x00, 0x11, 0x02, 0x00,
         0x03, true},
        {R"("hardware_mechanism": "0x22", "interface_level": "2.10")", false, 0x00, 0x22, 0x02, 0x10, 0x00, true},
        {R"("hardware_mechanism": "0x00", "interface_level": "3.0")", false, 0x00, 0x00, 0x03, 0x00, 0x00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bios);
        auto m = open(std::string(R"({"bios": {)") + c.bios + R"(}, "devices": []})");
        ASSERT_TRUE(m);
        const Regs r = bios(*m, pci::installation_check);
        EXPECT_EQ(r.carry, c.carry);
        EXPECT_EQ(r.ah(), c.ah);
        // Without a BIOS, AH keeps the B1h the caller loaded. The remaining registers then carry
        // no answer, so the zeros in that row are placeholders.
        if (c.ah != 0xB1) {
            EXPECT_EQ(r.al(), c.al);
            EXPECT_EQ(r.bh(), c.bh);
            EXPECT_EQ(r.bl(), c.bl);
            EXPECT_EQ(r.cl(), c.cl);
        }
        EXPECT_EQ(r.edx == pci::signature, c.signature);
    }
}

TEST_F(PciBiosTest, WithoutBiosEveryFunctionSetsCarryAndChangesNothing) {
    auto m = open(R"({"bios": {"present": false}, "devices": []})");
    for (std::uint8_t fn : {pci::find_device, pci::find_class_code, pci::read_config_dword}) {
        // The values differ from each other and from zero, so a register that was cleared, swapped
        // or overwritten would show.
        const Regs r = bios(*m, fn, 0x1234, 0x5678, 0x9ABC);
        EXPECT_TRUE(r.carry);
        EXPECT_EQ(r.eax, 0xB100u | fn);
        EXPECT_EQ(r.ebx, 0x1234u);
        EXPECT_EQ(r.ecx, 0x5678u);
    }
}

TEST_F(PciBiosTest, CarrySetEverywhereFault) {
    auto m = open(R"({"bios": {"faults": ["carry_set_everywhere"]}, "devices": [
        {"kind": "generic", "slot": 0, "vendor_id": "0x1111", "device_id": "0x0001"}]})");
    // The device searched for is present, so the search itself succeeds with AH = 00h and the
    // carry flag comes from the fault alone. A caller that looks at just one of the two sees a
    // different outcome.
    const Regs r = bios(*m, pci::find_device, 0, 0x0001, 0x1111);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ah(), 0x00);
}

// The description lists bus 1 first and slot 9 before slot 3, so the expected order can't come
// from the list. Slot 4 has another device ID and must not use up an index. last_bus is 1 because
// the search would otherwise stop before the bus 1 device.
TEST_F(PciBiosTest, FindDeviceWalksIndexesInBusDeviceFunctionOrder) {
    auto m = open(R"({"bios": {"last_bus": 1}, "devices": [
      {"kind": "generic", "bus": 1, "slot": 0, "vendor_id": "0x2222", "device_id": "0x0009"},
      {"kind": "generic", "slot": 9, "vendor_id": "0x2222", "device_id": "0x0009"},
      {"kind": "generic", "slot": 3, "vendor_id": "0x2222", "device_id": "0x0009"},
      {"kind": "generic", "slot": 4, "vendor_id": "0x2222", "device_id": "0x0008"}]})");
    struct Case {
        std::uint16_t index;
        std::uint8_t status, bus, devfn;
    } cases[] = {{0, 0x00, 0, 3 << 3}, {1, 0x00, 0, 9 << 3}, {2, 0x00, 1, 0}, {3, 0x86, 0, 0}, {200, 0x86, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // BX starts as FFFFh, which is no result of this machine, so the failing cases can tell
        // that nothing was stored there.
        const Regs r = bios(*m, pci::find_device, 0xFFFF, 0x0009, 0x2222, c.index);
        EXPECT_EQ(r.ah(), c.status);
        EXPECT_EQ(r.carry, c.status != 0);
        if (c.status == 0) {
            EXPECT_EQ(r.bh(), c.bus);
            EXPECT_EQ(r.bl(), c.devfn);
        } else {
            EXPECT_EQ(r.bx(), 0xFFFF) << "nothing stored on failure";
        }
    }
    // Vendor FFFFh is what an empty place reads as, so it is refused as a bad vendor ID (83h). An
    // ordinary vendor that is absent gives not found (86h).
    EXPECT_EQ(bios(*m, pci::find_device, 0, 0x0009, 0xFFFF).ah(), 0x83);
    EXPECT_EQ(bios(*m, pci::find_device, 0, 0x0009, 0x3333).ah(), 0x86);
}

// Slot 2 lacks the multifunction bit in its header type, so its function 1 is not searched. Slot 3
// has it (80h), so its function 2 is found although function 1 is missing. The bus 1 device is out
// of reach because this description leaves last_bus at its default.
TEST_F(PciBiosTest, SearchesSkipHiddenDevicesFurtherFunctionsOfSingleFunctionDevicesAndBusesPastTheLast) {
    auto m = open(R"({"devices": [
      {"kind": "generic", "slot": 1, "vendor_id": "0x2222", "device_id": "0x0001", "hidden_from_search": true},
      {"kind": "generic", "slot": 2, "vendor_id": "0x2222", "device_id": "0x0002"},
      {"kind": "generic", "slot": 2, "function": 1, "vendor_id": "0x2222", "device_id": "0x0003"},
      {"kind": "generic", "slot": 3, "vendor_id": "0x2222", "device_id": "0x0004", "header_type": "0x80"},
      {"kind": "generic", "slot": 3, "function": 2, "vendor_id": "0x2222", "device_id": "0x0005"},
      {"kind": "generic", "bus": 1, "slot": 0, "vendor_id": "0x2222", "device_id": "0x0006"}]})");
    EXPECT_EQ(bios(*m, pci::find_device, 0, 0x0001, 0x2222).ah(), 0x86);
    EXPECT_EQ(cfg_read(*m, 0, 1 << 3, 0, 2), 0x2222u) << "configuration cycles still reach it";
    EXPECT_EQ(bios(*m, pci::find_device, 0, 0x0003, 0x2222).ah(), 0x86);
    const Regs r = bios(*m, pci::find_device, 0, 0x0005, 0x2222);
    EXPECT_EQ(r.ah(), 0x00);
    // BL packs the slot above three function bits: slot 3, function 2 is 3 * 8 + 2 = 26.
    EXPECT_EQ(r.bl(), (3 << 3) | 2);
    EXPECT_EQ(bios(*m, pci::find_device, 0, 0x0006, 0x2222).ah(), 0x86);
}

// ECX holds class, subclass and programming interface from high to low, so slot 1 is 01018Ah.
// Searching for 010100h fails because its last byte differs. Slots 4 and 6 share a class code and
// are told apart by the index.
TEST_F(PciBiosTest, FindClassCodeMatchesAllThreeBytesInOrder) {
    auto m = open(R"({"devices": [
      {"kind": "generic", "slot": 0, "class": "0x06", "subclass": "0x00"},
      {"kind": "generic", "slot": 1, "class": "0x01", "subclass": "0x01", "prog_if": "0x8A"},
      {"kind": "generic", "slot": 4, "class": "0x02", "subclass": "0x00"},
      {"kind": "generic", "slot": 6, "class": "0x02", "subclass": "0x00"}]})");
    struct Case {
        std::uint32_t class_code;
        std::uint16_t index;
        std::uint8_t status, devfn;
    } cases[] = {
        {0x060000, 0, 0x00, 0},      {0x020000, 0, 0x00, 4 << 3}, {0x020000, 1, 0x00, 6 << 3},
        {0x020000, 2, 0x86, 0},      {0x010100, 0, 0x86, 0},      {0x01018A, 0, 0x00, 1 << 3},
        {0xFF060000, 0, 0x00, 0},  // the top byte of ECX is not part of the class code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.class_code);
        const Regs r = bios(*m, pci::find_class_code, 0, c.class_code, 0, c.index);
        EXPECT_EQ(r.ah(), c.status);
        EXPECT_EQ(r.carry, c.status != 0);
        if (c.status == 0) {
            EXPECT_EQ(r.bl(), c.devfn);
        }
    }
}

TEST_F(PciBiosTest, ConfigurationAccessStatuses) {
    auto m = open(three_devices);
    // An empty place reads all ones, successfully.
    EXPECT_EQ(cfg_read(*m, 0, 7 << 3, 0, 2), 0xFFFFu);
    EXPECT_EQ(cfg_read(*m, 0, 7 << 3, 0, 4), 0xFFFFFFFFu);
    // Register 0Bh is the class byte, 03h for the device in slot 2, although that device comes
    // first in the list.
    EXPECT_EQ(cfg_read(*m, 0, 2 << 3, 0x0B, 1), 0x03u);
    // The vendor ID is the low half and the device ID the high half, so 0001h and 1111h read as
    // 00011111h.
    EXPECT_EQ(cfg_read(*m, 0, 0, 0, 4), 0x00011111u);
    // Words need an even register and dwords a multiple of four: word 01h and dword 0Eh give 87h.
    // Registers end at FFh, so byte FFh and dword FCh are the last that work and 100h is refused.
    // An unsupported function gives 81h.
    struct Case {
        std::uint8_t function;
        std::uint32_t reg;
        std::uint8_t status;
    } cases[] = {
        {pci::read_config_word, 0x01, 0x87},  {pci::read_config_dword, 0x02, 0x87},
        {pci::write_config_word, 0x03, 0x87}, {pci::write_config_dword, 0x0E, 0x87},
        {pci::read_config_byte, 0x100, 0x87}, {pci::read_config_byte, 0xFF, 0x00},
        {pci::read_config_dword, 0xFC, 0x00}, {pci::generate_special_cycle, 0, 0x81},
        {0x0E, 0, 0x81},
    };
    for (const Case& c : cases) {
        // One number shows both parts: function 0Eh with register 0 is traced as 14000.
        SCOPED_TRACE(int(c.function) * 1000 + int(c.reg));
        const Regs r = bios(*m, c.function, 0, 0, 0, 0, c.reg);
        EXPECT_EQ(r.ah(), c.status);
        EXPECT_EQ(r.carry, c.status != 0);
    }
}

// Each write is followed by a read of the same place, to see which bits took it. The IDs, the
// interrupt pin and the class keep the description's values.
TEST_F(PciBiosTest, GenericDeviceReadOnlyAndWritableRegisters) {
    auto m = open(R"({"devices": [{"kind": "generic", "slot": 0, "vendor_id": "0x1111", "device_id": "0x0001",
        "class": "0x02", "interrupt_pin": 1, "bars": [{"type": "io", "size": 32}]}]})");
    cfg_write(*m, 0, 0, 0x00, 4, 0x12345678);
    EXPECT_EQ(cfg_read(*m, 0, 0, 0x00, 4), 0x00011111u);
    cfg_write(*m, 0, 0, 0x04, 2, 0xFFFF);
    // Of the sixteen ones written, bits 0, 1, 2, 6 and 8 stick: 1 + 2 + 4 + 40h + 100h = 147h.
    EXPECT_EQ(cfg_read(*m, 0, 0, 0x04, 2), 0x0147u);
    cfg_write(*m, 0, 0, 0x3C, 1, 0x0B);
    cfg_write(*m, 0, 0, 0x3D, 1, 0x04);
    // One word read covers both writes: the low byte is the interrupt line, which took 0Bh, and
    // the high byte is the pin, which is still 1 and not 4.
    EXPECT_EQ(cfg_read(*m, 0, 0, 0x3C, 2), 0x010Bu);
    cfg_write(*m, 0, 0, 0x0B, 1, 0x07);
    EXPECT_EQ(cfg_read(*m, 0, 0, 0x0B, 1), 0x02u);
}

}  // namespace
}  // namespace machine::sim::testing
