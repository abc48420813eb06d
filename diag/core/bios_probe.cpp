#include "diag/core/bios_probe.h"

#include "diag/core/pci_bios.h"

namespace diag::core {

int configuration_mechanism(unsigned mechanism_bits) {
    // A BIOS offering both mechanisms is reported as mechanism 1, the one
    // every PCI host bridge must provide.
    if (mechanism_bits & 0x01) return 1;
    if (mechanism_bits & 0x02) return 2;
    return 0;
}

BiosReport probe_pci_bios(machine::Machine& m) {
    const BiosInfo bios = pci_bios_present(m);
    if (!bios.present) return {};
    BiosReport report{true, bios.major, bios.minor, bios.last_bus};
    report.mechanism = configuration_mechanism(bios.mechanisms);
    // Each mechanism has its own special-cycle bit: 4 for mechanism 1, 5 for 2.
    if (report.mechanism != 0) {
        const unsigned special_cycle_bit = report.mechanism == 1 ? 0x10 : 0x20;
        report.special_cycle = (bios.mechanisms & special_cycle_bit) != 0;
    }
    return report;
}

}  // namespace diag::core
