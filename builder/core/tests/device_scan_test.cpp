// The device scan on simulated PCs: which places it looks at, what it
// records, which devices the BIOS's own search must confirm, and where it
// gives up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "testing/forwarding_machine.h"
#include "testing/sim_descriptions.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {

using namespace test_support;

namespace {

// Each test gets a fixture object of its own, and with it a fresh temporary folder in which its
// simulated PC is opened.
class DeviceScan : public ::testing::Test {
protected:
    // A description that cannot be opened is recorded as a failure and gives a null pointer, so
    // callers have to test the result before using it.
    std::unique_ptr<machine::Machine> open(const Json& description) {
        auto m = open_described(folder_.path(), description);
        EXPECT_TRUE(m) << m.error();
        return m ? std::move(m).value() : nullptr;
    }

    // A failed scan also gives an empty list, but it has been recorded as a failure by then. A
    // test that expects an empty list therefore passes only when the scan itself succeeded.
    std::vector<PciDevice> scan(const Json& description) {
        auto m = open(description);
        if (!m) return {};
        auto found = scan_pci_devices(*m);
        EXPECT_TRUE(found) << found.error();
        return found ? *found : std::vector<PciDevice>{};
    }

private:
    test_support::TempFolder folder_;
};

// Packs a slot number the way PCI does, with the device in the upper five bits and the function in
// the lower three. The function is always 0 here: slot 5 gives 0x28 and slot 31 gives 0xF8.
constexpr std::uint8_t slot(int n) { return static_cast<std::uint8_t>(n * 8); }

TEST_F(DeviceScan, RecordsEachDeviceInBusAndSlotOrder) {
    // The devices are described out of order (slots 9, 5, 0, then bus 1, then slot 31), so the
    // order of the result has to come from the scan.
    const std::vector<Json> devices = {generic_device(0, 9, 0x1234, 0x5678, 0x03, 0x80), t720x_board("24C02", 5),
                          generic_device(0, 0, 0x5A11, 0x0001, 0x06, 0x00), generic_device(1, 2, 0x10EC, 0x8139),
                          generic_device(0, 31, 0xABCD, 0xEF01, 0x0C, 0x03)};
    // A PciDevice lists bus, packed slot, device ID, vendor ID, class and sub-class. The device ID
    // comes before the vendor ID, the reverse of generic_device's arguments.
    const std::vector<PciDevice> expected = {
        {0, slot(0), 0x0001, 0x5A11, 0x06, 0x00},
        {0, slot(5), 0x7200, 0x4B4C, 0xFF, 0x00},  // a blank nvRAM: the chip's defaults
        {0, slot(9), 0x5678, 0x1234, 0x03, 0x80},
        {0, slot(31), 0xEF01, 0xABCD, 0x0C, 0x03},
        {1, slot(2), 0x8139, 0x10EC, 0x02, 0x00},
    };
    EXPECT_EQ(scan(machine_with(devices, {{"last_bus", 1}})), expected);
}

TEST_F(DeviceScan, LooksAtBusesUpToTheLastOneAndAtFunctionZeroOnly) {
    // Header type 0x80 marks slot 3 as a multi-function device. Its function 1 must still be left
    // out of the table.
    const std::vector<Json> devices = {
        generic_device(0, 3, 0x1111, 0x0001, 0x06, 0x00, {{"header_type", "0x80"}}),
        generic_device(0, 3, 0x1111, 0x0002, 0x06, 0x01, {{"function", 1}}),
        generic_device(1, 4, 0x2222, 0x0003),
    };
    // The device on bus 1 is present in both runs; only last_bus decides whether it is reached.
    const std::vector<PciDevice> bus0 = {{0, slot(3), 0x0001, 0x1111, 0x06, 0x00}};
    EXPECT_EQ(scan(machine_with(devices, {{"last_bus", 0}})), bus0);
    const std::vector<PciDevice> both = {bus0[0], {1, slot(4), 0x0003, 0x2222, 0x02, 0x00}};
    EXPECT_EQ(scan(machine_with(devices, {{"last_bus", 1}})), both);
}

TEST_F(DeviceScan, NoPciBiosGivesAnEmptyTable) {
    const std::vector<Json> boards = {t720x_board("24C02", 5)};
    // One BIOS is absent and three answer the presence call wrongly, each in another way. All four
    // must end in a successful scan with nothing in it, not in an error, although a board is
    // plugged in.
    const Json bioses[] = {
        {{"present", false}},
        {{"faults", {"carry_set"}}},
        {{"faults", {"wrong_signature"}}},
        {{"faults", {"bad_status"}}},
    };
    for (const Json& bios : bioses) {
        SCOPED_TRACE(bios.dump());
        EXPECT_TRUE(scan(machine_with(boards, bios)).empty());
    }
}

TEST_F(DeviceScan, ListsOnlyWhatTheBiosSearchFindsAtTheSamePlace) {
    // Slot 3 answers configuration reads, but the search never reports it;
    // it does report the same IDs at slot 7, which is no confirmation of 3.
    const std::vector<Json> devices = {
        generic_device(0, 3, 0x3333, 0x0001, 0x02, 0x00, {{"hidden_from_search", true}}),
        generic_device(0, 7, 0x3333, 0x0001),
        t720x_board("24C02", 9, "board.nvram", {{"faults", {{"hidden_from_search", true}}}}),
    };
    // Slots 3 and 9 are both hidden from the search and drop out, so a match on IDs alone is not
    // enough to be listed.
    const std::vector<PciDevice> expected = {{0, slot(7), 0x0001, 0x3333, 0x02, 0x00}};
    EXPECT_EQ(scan(machine_with(devices)), expected);
}

TEST_F(DeviceScan, ListsTwoIdenticalBoardsEachAtItsOwnPlace) {
    const std::vector<Json> devices = {t720x_board("24C02", 5, "one.nvram"), t720x_board("AT29C256", 12, "two.nvram")};
    // The two entries differ in their slot only. A search that stopped at the first match for
    // these IDs would lose the board in slot 12.
    const std::vector<PciDevice> expected = {{0, slot(5), 0x7200, 0x4B4C, 0xFF, 0x00},
                                             {0, slot(12), 0x7200, 0x4B4C, 0xFF, 0x00}};
    EXPECT_EQ(scan(machine_with(devices)), expected);
}

// The BIOS refuses the vendor ID read at one place; the rest of the bus is
// scanned as usual.
class VendorReadRefused final : public test_support::ForwardingMachine {
public:
    VendorReadRefused(machine::Machine& inner, std::uint8_t devfn) : ForwardingMachine(inner), devfn_(devfn) {}
    // The request is examined before it is forwarded, because the call may overwrite the registers
    // that identify it. Register 0 holds the vendor ID. The bus number is not compared, so the
    // refusal applies to this slot on any bus. The error code and the carry flag are set last, so
    // that they replace the inner machine's answer.
    void pci_bios(machine::Regs& regs) override {
        const bool refused = regs.al() == machine::pci::read_config_word && regs.bl() == devfn_ && regs.di() == 0;
        ForwardingMachine::pci_bios(regs);
        if (refused) {
            regs.set_ah(machine::pci::bad_register_number);
            regs.carry = true;
        }
    }

private:
    std::uint8_t devfn_;
};

TEST_F(DeviceScan, SkipsAPlaceWhoseVendorIdCannotBeRead) {
    auto m = open(machine_with({generic_device(0, 2, 0x1111, 0x0001), generic_device(0, 4, 0x2222, 0x0002)}));
    ASSERT_TRUE(m);
    // The wrapper works on the machine it is given by reference, so m is declared first and
    // outlives it.
    VendorReadRefused refusing(*m, slot(2));
    auto found = scan_pci_devices(refusing);
    // The refused read must not fail the scan as a whole: slot 2 is missing from the list and slot
    // 4 is still reached.
    ASSERT_TRUE(found);
    const std::vector<PciDevice> expected = {{0, slot(4), 0x0002, 0x2222, 0x02, 0x00}};
    EXPECT_EQ(*found, expected);
}

// Fills function 0 of successive slots, 32 to a bus, and gives each device a vendor ID of its own.
// Index 49 becomes bus 1, slot 17, vendor 0x1031.
std::vector<Json> devices_in_slots(int count) {
    std::vector<Json> devices;
    for (int i = 0; i < count; ++i) devices.push_back(generic_device(i / 32, i % 32, 0x1000 + i, 0x0001));
    return devices;
}

TEST_F(DeviceScan, FortyNineDevicesAreListedAndTheFiftiethEndsTheScan) {
    // 49 devices fill bus 0 and go on through slot 16 of bus 1, which is why last_bus has to be 1.
    EXPECT_EQ(scan(machine_with(devices_in_slots(49), {{"last_bus", 1}})).size(), 49u);

    auto m = open(machine_with(devices_in_slots(51), {{"last_bus", 1}}));
    ASSERT_TRUE(m);
    auto found = scan_pci_devices(*m);
    // Going over the limit gives an error in place of a list cut short at 49 entries.
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Too many PCI devices\n");
}

TEST_F(DeviceScan, WithoutPromkitsTableEveryDeviceIsListed) {
    // Every function-0 place of four buses, the last one among them.
    auto m = open(machine_with(devices_in_slots(128), {{"last_bus", 3}}));
    ASSERT_TRUE(m);
    // DeviceLimit::none lifts the limit that the test above runs into, so the same kind of machine
    // gives all 128 devices.
    const auto found = scan_pci_devices(*m, DeviceLimit::none);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 128u);
    // Position 49 is the first one the limited scan could not hold. The last entry, 127, is bus 3,
    // slot 31, so the final place of the final bus is covered too.
    EXPECT_EQ(found->at(49), (PciDevice{1, slot(17), 0x0001, 0x1000 + 49, 0x02, 0x00}));
    EXPECT_EQ(found->back(), (PciDevice{3, slot(31), 0x0001, 0x1000 + 127, 0x02, 0x00}));
}

TEST_F(DeviceScan, WithoutPromkitsTableIdenticalDevicesAreEachConfirmedAtTheirOwnPlace) {
    // The search's answers for one pair of IDs serve every device that
    // has them; one the search never reports stays out all the same.
    std::vector<Json> devices;
    for (int i = 0; i < 64; ++i) {
        // Index 40 is bus 1, slot 8. It is the one device the search keeps back among 64 with
        // equal IDs.
        const Json hidden = {{"hidden_from_search", i == 40}};
        devices.push_back(generic_device(i / 32, i % 32, 0x8086, 0x1234, 0x06, 0x04, hidden));
    }
    auto m = open(machine_with(devices, {{"last_bus", 1}}));
    ASSERT_TRUE(m);
    const auto found = scan_pci_devices(*m, DeviceLimit::none);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 63u);
    // Entry 39 is still device 39, in slot 7 of bus 1. Entry 40 is device 41 in slot 9, since the
    // hidden slot 8 leaves no gap in the list.
    EXPECT_EQ(found->at(39), (PciDevice{1, slot(7), 0x1234, 0x8086, 0x06, 0x04}));
    EXPECT_EQ(found->at(40), (PciDevice{1, slot(9), 0x1234, 0x8086, 0x06, 0x04}));
}

}  // namespace
}  // namespace builder::core::testing
