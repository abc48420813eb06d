/*
 * Stands in for a machine where the code under test should never reach one. Each override reports
 * a test failure and then returns normally, so the test runs on and can report further calls.
 */
#pragma once
// A machine for tests of the console alone: any use of it fails the test.
#include <gtest/gtest.h>

#include "machine/machine.h"

namespace diag::testing {

class UnusedMachine : public machine::Machine {
public:
    void pci_bios(machine::Regs& regs) override {
        ADD_FAILURE() << "PCI BIOS called";
        // Carry set is how the PCI BIOS reports an error, so the caller takes its failure path
        // instead of reading results from registers left untouched.
        regs.carry = true;
    }
    std::uint8_t in8(std::uint16_t) override { return fail<std::uint8_t>(); }
    std::uint16_t in16(std::uint16_t) override { return fail<std::uint16_t>(); }
    std::uint32_t in32(std::uint16_t) override { return fail<std::uint32_t>(); }
    void out8(std::uint16_t, std::uint8_t) override { fail<int>(); }
    void out16(std::uint16_t, std::uint16_t) override { fail<int>(); }
    void out32(std::uint16_t, std::uint32_t) override { fail<int>(); }
    std::uint8_t peek8(std::uint32_t) override { return fail<std::uint8_t>(); }
    void poke8(std::uint32_t, std::uint8_t) override { fail<int>(); }
    machine::DmaBuffer dma_buffer(std::size_t) override { return fail<machine::DmaBuffer>(); }
    void disable_interrupts() override { fail<int>(); }
    void enable_interrupts() override { fail<int>(); }
    std::uint32_t clock_seconds() override { return fail<std::uint32_t>(); }
    void delay_ms(std::uint32_t) override { fail<int>(); }
    std::uint64_t clock_us() override { return fail<std::uint64_t>(); }
    void delay_us(std::uint32_t) override { fail<int>(); }
    std::uint32_t free_memory() override { return fail<std::uint32_t>(); }

private:
    // The failure is non-fatal, so a value must still come back: T{} is zero for the integer
    // reads, and the void overrides discard theirs. The clocks therefore stay at 0, and a loop
    // waiting for time to pass would not end.
    template <typename T>
    T fail() {
        ADD_FAILURE() << "machine used by a console test";
        return T{};
    }
};

}  // namespace diag::testing
