#pragma once
// What every machine does alike, written once, so that a back end is a
// configuration-space source plus its transport:
//
// - the PCI BIOS, answered by the one emulation over the back end's
//   configuration-space source;
// - port accesses of every width, handed to the transport as one call that
//   names the width;
// - clock_seconds, clock_us and the delays, from the back end's clock (the
//   system's unless it keeps a time of its own);
// - interrupts that a program under an operating system cannot turn off,
//   and the free-memory figure of a machine that has none of its own.
//
// A back end gives the source and the port transport, memory below 1 MB and
// the bus-master buffer; the simulated PC also its virtual clock,
// interrupts and memory figure.
#include <cstdint>

#include "machine/clock.h"
#include "machine/config_space_source.h"
#include "machine/machine.h"
#include "machine/pci_bios_emulation.h"

namespace machine {

class BackEndMachine : public Machine {
public:
    explicit BackEndMachine(const PciBiosBehaviour& bios = {}) : bios_(bios) {}

    void pci_bios(Regs& regs) override;

    std::uint8_t in8(std::uint16_t port) final { return static_cast<std::uint8_t>(port_read(port, 1)); }
    std::uint16_t in16(std::uint16_t port) final { return static_cast<std::uint16_t>(port_read(port, 2)); }
    std::uint32_t in32(std::uint16_t port) final { return port_read(port, 4); }
    void out8(std::uint16_t port, std::uint8_t value) final { port_write(port, 1, value); }
    void out16(std::uint16_t port, std::uint16_t value) final { port_write(port, 2, value); }
    void out32(std::uint16_t port, std::uint32_t value) final { port_write(port, 4, value); }

    // The kernel keeps the processor's interrupts; a burst that must not be
    // interrupted cannot be made so from user space.
    void disable_interrupts() override {}
    void enable_interrupts() override {}

    std::uint32_t clock_seconds() final;
    void delay_ms(std::uint32_t ms) final;
    std::uint64_t clock_us() final;
    void delay_us(std::uint32_t us) final;

    std::uint32_t free_memory() override { return default_free_memory; }

protected:
    // Asked at each call, never while the machine is being built, so a back
    // end may hold the source as a member of its own.
    virtual ConfigSpaceSource& config_space() = 0;
    virtual Clock& machine_clock() { return system_clock(); }

    // `width` is 1, 2 or 4; a read's value is in its low `width` bytes, a
    // write's value likewise.
    virtual std::uint32_t port_read(std::uint16_t port, unsigned width) = 0;
    virtual void port_write(std::uint16_t port, unsigned width, std::uint32_t value) = 0;

private:
    PciBiosBehaviour bios_;
};

}  // namespace machine
