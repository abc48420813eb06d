#pragma once
// The PCI BIOS of the simulated PC (interrupt 1Ah, AH = B1h): installation
// check, find device, find class code and the configuration reads and
// writes, with the statuses and carry flag of the PCI BIOS Specification.
#include "machine/machine.h"
#include "machine/sim/description.h"
#include "machine/sim/bus/pci_bus.h"

namespace machine::sim {

class PciBios {
public:
    PciBios(const BiosDescription& description, const PciBus& bus) : d_(description), bus_(bus) {}

    void call(machine::Regs& regs) const;

private:
    void installation_check(machine::Regs& regs) const;
    void find_device(machine::Regs& regs) const;
    void find_class_code(machine::Regs& regs) const;
    void config_access(machine::Regs& regs) const;
    // Functions the searches see, in bus, device, function order.
    template <typename Match>
    const PciFunction* search(std::uint16_t index, Match match) const;

    BiosDescription d_;
    const PciBus& bus_;
};

}  // namespace machine::sim
