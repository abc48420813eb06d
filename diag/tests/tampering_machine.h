#pragma once
// A machine for tests that passes every call on to a simulated PC, notes
// the writes and PCI BIOS calls made, and can change a read on the way:
// for faults the simulated chip cannot be told to have, such as a FIFO byte
// that comes out wrong in one run only.
#include <cstdint>
#include <functional>
#include <vector>

#include "testing/forwarding_machine.h"

namespace diag::testing {

struct PortAccess {
    std::uint16_t port;
    unsigned width;  // bytes
    std::uint32_t value;
    bool operator==(const PortAccess&) const = default;
};

class TamperingMachine : public test_support::ForwardingMachine {
public:
    using ForwardingMachine::ForwardingMachine;

    // Given what the simulated PC answered, the value the program gets.
    std::function<std::uint32_t(const PortAccess&)> alter_read;

    std::vector<PortAccess> writes;
    std::vector<machine::Regs> bios_calls;  // the registers each call was made with
    void forget() {
        writes.clear();
        bios_calls.clear();
    }

    void pci_bios(machine::Regs& regs) override {
        bios_calls.push_back(regs);
        ForwardingMachine::pci_bios(regs);
    }
    std::uint8_t in8(std::uint16_t port) override {
        return static_cast<std::uint8_t>(read(port, 1, ForwardingMachine::in8(port)));
    }
    std::uint16_t in16(std::uint16_t port) override {
        return static_cast<std::uint16_t>(read(port, 2, ForwardingMachine::in16(port)));
    }
    std::uint32_t in32(std::uint16_t port) override { return read(port, 4, ForwardingMachine::in32(port)); }
    void out8(std::uint16_t port, std::uint8_t value) override {
        writes.push_back({port, 1, value});
        ForwardingMachine::out8(port, value);
    }
    void out16(std::uint16_t port, std::uint16_t value) override {
        writes.push_back({port, 2, value});
        ForwardingMachine::out16(port, value);
    }
    void out32(std::uint16_t port, std::uint32_t value) override {
        writes.push_back({port, 4, value});
        ForwardingMachine::out32(port, value);
    }

private:
    std::uint32_t read(std::uint16_t port, unsigned width, std::uint32_t value) {
        return alter_read ? alter_read({port, width, value}) : value;
    }
};

}  // namespace diag::testing
