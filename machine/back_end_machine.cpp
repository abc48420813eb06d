/*
 * Passes PCI BIOS calls to an emulation built per call, and time requests to the clock, asking the
 * back end for its source or clock each time; whole-unit results round down.
 */
#include "machine/back_end_machine.h"

namespace machine {

void BackEndMachine::pci_bios(Regs& regs) { PciBiosEmulation(bios_, config_space()).call(regs); }

std::uint32_t BackEndMachine::clock_seconds() {
    return static_cast<std::uint32_t>(machine_clock().now_ns() / clock_ns_per_s);
}

void BackEndMachine::delay_ms(std::uint32_t ms) { machine_clock().pass_ns(std::uint64_t{ms} * clock_ns_per_ms); }

std::uint64_t BackEndMachine::clock_us() { return machine_clock().now_ns() / clock_ns_per_us; }

void BackEndMachine::delay_us(std::uint32_t us) { machine_clock().pass_ns(std::uint64_t{us} * clock_ns_per_us); }

}  // namespace machine
