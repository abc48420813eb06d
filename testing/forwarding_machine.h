/*
 * Hands each call to the wrapped machine with the same arguments and returns its answer unchanged,
 * so a derived class needs code only for the calls it cares about. An override can do its own work
 * and then go on through the base version or inner().
 */
#pragma once
// A machine that passes every call on to another one. Tests derive from it
// and override the calls they want to note or to change on the way.
#include "machine/machine.h"

namespace test_support {

class ForwardingMachine : public machine::Machine {
public:
    // Only a reference is kept, so the wrapped machine has to outlive this one.
    explicit ForwardingMachine(machine::Machine& inner) : inner_(inner) {}

    void pci_bios(machine::Regs& regs) override { inner_.pci_bios(regs); }
    std::uint8_t in8(std::uint16_t port) override { return inner_.in8(port); }
    // Wide accesses go straight to the wrapped machine's wide call and not through in8(), so an
    // override of in8() does not see them.
    std::uint16_t in16(std::uint16_t port) override { return inner_.in16(port); }
    std::uint32_t in32(std::uint16_t port) override { return inner_.in32(port); }
    void out8(std::uint16_t port, std::uint8_t value) override { inner_.out8(port, value); }
    void out16(std::uint16_t port, std::uint16_t value) override { inner_.out16(port, value); }
    void out32(std::uint16_t port, std::uint32_t value) override { inner_.out32(port, value); }
    std::uint8_t peek8(std::uint32_t address) override { return inner_.peek8(address); }
    void poke8(std::uint32_t address, std::uint8_t value) override { inner_.poke8(address, value); }
    machine::DmaBuffer dma_buffer(std::size_t size) override { return inner_.dma_buffer(size); }
    void disable_interrupts() override { inner_.disable_interrupts(); }
    void enable_interrupts() override { inner_.enable_interrupts(); }
    std::uint32_t clock_seconds() override { return inner_.clock_seconds(); }
    void delay_ms(std::uint32_t ms) override { inner_.delay_ms(ms); }
    std::uint64_t clock_us() override { return inner_.clock_us(); }
    void delay_us(std::uint32_t us) override { inner_.delay_us(us); }
    std::uint32_t free_memory() override { return inner_.free_memory(); }

protected:
    machine::Machine& inner() { return inner_; }

private:
    machine::Machine& inner_;
};

}  // namespace test_support
