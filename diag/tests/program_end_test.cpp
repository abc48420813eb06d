// How each end of pcidiag leaves the screen: the ends that stop with a
// message standing ask for it to stay on the terminal after the program;
// the ends that clear the screen first leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "machine/machine.h"
#include "testing/forwarding_machine.h"

namespace diag::testing {
namespace {

namespace key = screen::key;

// A PCI BIOS whose device search fails with a status the program has no
// answer for.
class FailingDeviceSearch : public test_support::ForwardingMachine {
public:
    using ForwardingMachine::ForwardingMachine;
    // The status and carry are replaced after the simulated PC has answered, so a search looks
    // failed to pcidiag even when the device was found. Other functions keep their answers, which
    // lets the start-up get as far as the search.
    void pci_bios(machine::Regs& regs) override {
        // Decided before the call is forwarded, because the BIOS answers in the same registers and
        // puts its status in AH, where the function ID was.
        const bool search = regs.ah() == machine::pci::function_id && regs.al() == machine::pci::find_device;
        ForwardingMachine::pci_bios(regs);
        if (search) {
            regs.set_ah(machine::pci::func_not_supported);
            regs.carry = true;
        }
    }
};

// Real hardware that refuses the chip's ports, as a PC without the rights
// for them does.
class RefusingPorts : public test_support::ForwardingMachine {
public:
    using ForwardingMachine::ForwardingMachine;
    // Each width throws in both directions, so whichever port access comes first is the one
    // refused. PCI BIOS calls are not overridden and still reach the simulated PC.
    std::uint8_t in8(std::uint16_t) override { throw machine::AccessRefused(refusal); }
    std::uint16_t in16(std::uint16_t) override { throw machine::AccessRefused(refusal); }
    std::uint32_t in32(std::uint16_t) override { throw machine::AccessRefused(refusal); }
    void out8(std::uint16_t, std::uint8_t) override { throw machine::AccessRefused(refusal); }
    void out16(std::uint16_t, std::uint16_t) override { throw machine::AccessRefused(refusal); }
    void out32(std::uint16_t, std::uint32_t) override { throw machine::AccessRefused(refusal); }
    static constexpr const char* refusal = "the kernel refuses the ports (it needs root)";
};

class ProgramEnd : public ChipTest {};

// The refusal comes only once a port is touched. With no keys left over, the program must have
// read the 2 before it ended.
TEST_F(ProgramEnd, RefusedHardwareEndsTheProgramWithItsReasonOnTheScreen) {
    open_default_board();
    RefusingPorts refusing(*machine);
    display.add_keys({key::space, key::space, key::enter, key::of_char('2')});
    ASSERT_EQ(run_pcidiag(refusing), 1);
    EXPECT_EQ(display.keys_left(), 0u);
    EXPECT_TRUE(display.last_screen_kept());
    EXPECT_TRUE(screen_has(display.last(), RefusingPorts::refusal)) << display.last().dump();
}

// The keys must fit their end exactly: with one too few run_pcidiag gives -1, with one too many
// keys_left is not 0.
TEST_F(ProgramEnd, EndsWithAMessageKeepTheirScreenAndEndsThatClearKeepNothing) {
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<std::uint16_t> keys;  // from the banner on
        const char* standing;             // a text the kept screen shows; nullptr for an end that clears
        bool fail_device_search = false;
    };
    // Space passes the banner and Enter the wait after the start-up scan.
    const std::vector<std::uint16_t> to_menu = {key::space, key::enter};
    // Works on its own copy of the keys and puts the way to the menu in front, so a lone q becomes
    // space, Enter, q.
    auto with_menu = [&](std::vector<std::uint16_t> keys) {
        keys.insert(keys.begin(), to_menu.begin(), to_menu.end());
        return keys;
    };
    // The same letter can end either way: after 2, q clears the screen, but with F1 pressed in
    // between, Q leaves the add-on side's screen standing.
    const Case cases[] = {
        {"no PCI BIOS",
         [this] { open_machine(machine_with({blank_board(board_slot)}, {{"present", false}})); },
         {key::space, key::of_char('z')},
         "PCI BIOS not found."},
        {"no PCI device", [this] { open_machine(machine_with({})); },
         {key::space, key::of_char('z')}, "No PCI Devices were found"},
        {"N when the chip was not found",
         [this] { open_machine(machine_with({generic_device(0, 3, 0x1234, 0x5678, 0x02, 0x00)})); },
         {key::space, key::of_char('N')}, "Should I try a different VID/DID? (Y/N)"},
        {"N after a bad vendor ID",
         [this] {
             // FFFFh is what a PCI bus reads where no device answers, so no real device has it as
             // its vendor ID.
             open_board(json::object());
             write_file("idfile.doc", "FFFF 7200");
         },
         {key::space, key::of_char('n')}, "Bad Vendor ID!"},
        {"a device search the BIOS cannot do", [this] { open_board(json::object()); },
         {key::space, key::of_char('z')}, "PCI BIOS error 81h", true},
        {"Q on the add-on side", [this] { open_default_board(); },
         with_menu({key::of_char('2'), key::f1, key::of_char('Q')}), "R - read,  W - write, ESC - main menu"},
        {"N after a test error", [this] { open_default_board({{"lost_mailbox_writes", {1}}}); },
         with_menu({key::of_char('3'), key::of_char('N')}), "Continue tests? (Y/N)"},
        {"q at the main menu", [this] { open_default_board(); }, with_menu({key::of_char('q')}), nullptr},
        {"q on the configuration register screen", [this] { open_default_board(); },
         with_menu({key::of_char('1'), key::of_char('q')}), nullptr},
        {"q on the PCI side of the operation register screen", [this] { open_default_board(); },
         with_menu({key::of_char('2'), key::of_char('q')}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder and one display, so the last case's machine, screens and ID
        // file have to go before the next one opens. A leftover ID file would still choose the IDs
        // searched for; removing one that is not there is no error.
        machine.reset();
        display = CountingDisplay{};
        std::filesystem::remove("idfile.doc");
        c.open();
        display.add_keys(c.keys);
        if (c.fail_device_search) {
            FailingDeviceSearch failing(*machine);
            ASSERT_EQ(run_pcidiag(failing), 1);
        } else {
            ASSERT_EQ(run_pcidiag(), 1);
        }
        EXPECT_EQ(display.keys_left(), 0u);
        if (c.standing != nullptr) {
            EXPECT_TRUE(display.last_screen_kept());
            EXPECT_TRUE(screen_has(display.last(), c.standing)) << display.last().dump();
        } else {
            EXPECT_FALSE(display.last_screen_kept()) << display.last().dump();
            EXPECT_TRUE(display.last().same_cells(screen::TextScreen{})) << display.last().dump();
        }
    }
}

}  // namespace
}  // namespace diag::testing
