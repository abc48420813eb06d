// The probe, the chip search, the board's ports and the device walk with
// its BAR sizing, on simulated PCs.
#include <gtest/gtest.h>

#include <vector>

#include "diag/core/bar_sizing.h"
#include "diag/core/bios_probe.h"
#include "diag/core/board.h"
#include "diag/core/chip_search.h"
#include "diag/core/device_walk.h"
#include "diag/core/tests/sim_machines.h"

namespace diag::core::testing {
namespace {

// Adds nothing to SimMachineTest; it only gives these tests their group name.
class Discovery : public SimMachineTest {};

// Each case pairs a simulated BIOS with the report expected from it: present, major, minor, last
// bus, mechanism, special cycle. Special cycles count only when the bit four places above the
// reported mechanism's own is set. 11h has bits 0 and 4, so mechanism 1 with special cycles; 12h
// has bits 1 and 4 but not 5, so mechanism 2 without them; 30h names no mechanism, so 0 and false.
// The interface level is BCD, which makes the minor part of 2.10 read 10h.
TEST_F(Discovery, ProbeReportsLevelLastBusMechanismAndSpecialCycles) {
    struct Case {
        json bios;
        BiosReport expected;
    } cases[] = {
        {{{"present", false}}, {}},
        {{{"hardware_mechanism", "0x11"}, {"interface_level", "2.10"}, {"last_bus", 1}}, {true, 2, 0x10, 1, 1, true}},
        {{{"hardware_mechanism", "0x22"}, {"interface_level", "2.01"}}, {true, 2, 0x01, 0, 2, true}},
        {{{"hardware_mechanism", "0x12"}, {"interface_level", "2.10"}}, {true, 2, 0x10, 0, 2, false}},
        {{{"hardware_mechanism", "0x30"}, {"interface_level", "2.10"}}, {true, 2, 0x10, 0, 0, false}},
    };
    for (const Case& c : cases) {
        // Every case gets a new machine, so nothing carries over from the one before. The streamed
        // JSON tells which case failed.
        m = open({blank_board(5)}, {{"bios", c.bios}});
        ASSERT_TRUE(m);
        const BiosReport got = probe_pci_bios(*m);
        EXPECT_EQ(got.present, c.expected.present) << c.bios;
        EXPECT_EQ(got.major, c.expected.major) << c.bios;
        EXPECT_EQ(got.minor, c.expected.minor) << c.bios;
        EXPECT_EQ(got.last_bus, c.expected.last_bus) << c.bios;
        EXPECT_EQ(got.mechanism, c.expected.mechanism) << c.bios;
        EXPECT_EQ(got.special_cycle, c.expected.special_cycle) << c.bios;
    }
}

// Three boards carry the chip, in slots 3, 6 and 8, but the search may report only the first two.
// They differ in BADR0, one in I/O space and one in memory space, so both kinds are decoded from a
// search result.
TEST_F(Discovery, SearchFindsEachChipByIndexAndItsPortsFollowBadr0) {
    m = open({blank_board(3), blank_board(6, {{"badr0", "memory_below_1mb"}}),
              blank_board(8, {{"faults", {{"hidden_from_search", true}}}})});
    ASSERT_TRUE(m);
    const ChipIds ids = default_chip_ids();
    const FindResult first = find_chip(*m, ids, 0);
    const FindResult second = find_chip(*m, ids, 1);
    ASSERT_TRUE(first.found());
    ASSERT_TRUE(second.found());
    EXPECT_EQ(first.address, (PciAddress{0, devfn_of(3)}));
    EXPECT_EQ(second.address, (PciAddress{0, devfn_of(6)}));
    // The hidden board answers its configuration cycles but is not found.
    const FindResult third = find_chip(*m, ids, 2);
    EXPECT_FALSE(third.found());
    EXPECT_EQ(third.status, machine::pci::device_not_found);
    EXPECT_EQ(find_chip(*m, {0x1234, 0x5678}).status, machine::pci::device_not_found);
    // FFFFh is what an absent device reads as and no valid vendor ID, so the BIOS answers with a
    // status of its own instead of "not found".
    EXPECT_EQ(find_chip(*m, {0xFFFF, 0x7200}).status, machine::pci::bad_vendor_id);

    const Board io = board_at(*m, first.address);
    EXPECT_EQ(io.badr0, read_config_dword(*m, first.address, 0x10));
    EXPECT_EQ(io.badr0_kind(), SpaceKind::io);
    // Bit 0 of an I/O base address marks the space and is no part of the address, so it has to be
    // masked off.
    EXPECT_EQ(io.io_base(), io.badr0 & ~1u);
    // Registers are double words: index 3 lies at the base + 12.
    for (int k = 0; k < op::count; ++k) EXPECT_EQ(io.port(k), static_cast<std::uint16_t>(io.io_base() + 4 * k));

    const Board memory = board_at(*m, second.address);
    EXPECT_EQ(memory.badr0_kind(), SpaceKind::memory);
    // Bits 2..1 of a memory base address give its type, here 01.
    EXPECT_EQ(memory.badr0 & 0x6u, 0x2u);  // below 1 MB
}

// The list must follow class order and not slot order: the VGA card in slot 2 comes before the
// bridges in slots 0 and 1, and the board in slot 5 comes last under class FFh. With the IDE
// controller left out, four of the five devices remain.
TEST_F(Discovery, WalkGoesByClassOrderAndSizesEachFirstBarLeavingItAsItWas) {
    // A host bridge, an ISA bridge and a VGA card; an IDE controller with
    // no SCSI controller before it is not reached.
    const json vga_bars = json::array({{{"type", "memory"}, {"size", "0x1000000"}, {"prefetchable", true}}});
    m = open({generic_device(0, 0, 0x5A11, 0x0000, 0x06, 0x00), generic_device(0, 1, 0x5A11, 0x0001, 0x06, 0x01),
              generic_device(0, 2, 0x5A11, 0x0002, 0x03, 0x00, {{"bars", vga_bars}}),
              generic_device(0, 3, 0x5A11, 0x0003, 0x01, 0x01), blank_board(5)});
    ASSERT_TRUE(m);
    const PciAddress vga{0, devfn_of(2)};
    // Sizing has to write to the base address register, so the command word and the register are
    // noted before the walk and compared with what it leaves behind.
    const std::uint16_t command = read_config_word(*m, vga, 0x04);
    const std::uint32_t bar = read_config_dword(*m, vga, 0x10);

    const std::vector<ListedDevice> devices = listed_pci_devices(*m);
    // The loop below indexes `expected` by device, so a longer list must stop the test here.
    ASSERT_EQ(devices.size(), 4u);
    struct Expected {
        std::uint8_t base_class;
        std::uint8_t sub_class;
        int slot;
    } expected[] = {{0x03, 0x00, 2}, {0x06, 0x00, 0}, {0x06, 0x01, 1}, {0xFF, 0x00, 5}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].type->base_class, expected[i].base_class) << i;
        EXPECT_EQ(devices[i].sub_class, expected[i].sub_class) << i;
        // The lowest byte, the programming interface, is 0 for all four: 06h and 01h make 060100h.
        EXPECT_EQ(devices[i].class_code, std::uint32_t{expected[i].base_class} << 16 | expected[i].sub_class << 8);
        EXPECT_EQ(devices[i].address, (PciAddress{0, devfn_of(expected[i].slot)})) << i;
    }
    EXPECT_EQ(devices[0].vendor_id, 0x5A11);
    EXPECT_EQ(devices[0].device_id, 2);
    EXPECT_EQ(devices[3].vendor_id, 0x4B4C);
    EXPECT_EQ(devices[3].device_id, 0x7200);

    const BarSizing& sized = devices[0].base_address_0;
    EXPECT_EQ(sized.value, bar);
    EXPECT_EQ(sized.size(), 0x1000000u);
    EXPECT_TRUE(sized.prefetchable());
    EXPECT_FALSE(sized.io_space());
    EXPECT_TRUE(devices[3].base_address_0.io_space());
    // 64 ports hold 16 double-word registers.
    EXPECT_EQ(devices[3].base_address_0.size(), 64u);
    EXPECT_EQ(read_config_word(*m, vga, 0x04), command);
    EXPECT_EQ(read_config_dword(*m, vga, 0x10), bar);
}

// One device has an I/O, a memory and an empty base address register with different sizes, so
// reading the wrong offset would show in the kind or the size.
TEST_F(Discovery, EveryBarOfADeviceIsSizedAtItsOwnOffset) {
    const json bars = json::array({{{"type", "io"}, {"size", 256}},
                                   {{"type", "memory"}, {"size", 65536}, {"below_1mb", true}},
                                   {{"type", "none"}}});
    m = open({generic_device(0, 2, 0x5A11, 0x0002, 0x03, 0x00, {{"bars", bars}})});
    ASSERT_TRUE(m);
    const PciAddress at{0, devfn_of(2)};
    const BarSizing io = size_base_address(*m, at, base_address_offset(0));
    const BarSizing low = size_base_address(*m, at, base_address_offset(1));
    const BarSizing none = size_base_address(*m, at, base_address_offset(2));
    EXPECT_TRUE(io.io_space());
    EXPECT_EQ(io.size(), 256u);
    EXPECT_EQ(low.memory_type(), MemoryType::below_1mb);
    EXPECT_EQ(low.size(), 65536u);
    // An unimplemented register reads as 0 whatever is written to it, so both value and size come
    // out as 0.
    EXPECT_EQ(none.value, 0u);
    EXPECT_EQ(none.size(), 0u);
}

}  // namespace
}  // namespace diag::core::testing
