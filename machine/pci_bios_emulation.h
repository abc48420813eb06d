#pragma once
// The PCI BIOS (interrupt 1Ah, AH = B1h) over a configuration-space
// source: installation check, find device, find class code and the
// configuration reads and writes of byte, word and double word, with the
// statuses and the carry flag the BIOS gives. Each back end supplies the
// source and the BIOS's behaviour; the answers are worked out here once.
#include <cstdint>
#include <optional>

#include "machine/config_space_source.h"
#include "machine/machine.h"

namespace machine {

// What the BIOS itself says and does, apart from what the buses hold:
// whether there is one at all, what its installation check reports, and
// faults a test switches on to see the callers cope.
struct PciBiosBehaviour {
    bool present = true;
    std::uint8_t hardware_mechanism = 0x01;  // AL of the installation check
    std::uint8_t level_major = 0x02;         // BCD
    std::uint8_t level_minor = 0x10;         // BCD
    // The installation check answers right, but with the carry flag set.
    bool carry_set = false;
    // Every function sets the carry flag on top of its answer.
    bool carry_set_everywhere = false;
    // EDX after the installation check is not "PCI ".
    bool wrong_signature = false;
    // The installation check returns AH = 81h with the carry flag clear.
    bool bad_status = false;
};

class PciBiosEmulation {
public:
    PciBiosEmulation(const PciBiosBehaviour& behaviour, ConfigSpaceSource& source)
        : behaviour_(behaviour), source_(source) {}

    // One call: registers in, registers and carry flag out. Without a BIOS,
    // or for an AH other than B1h, only the carry flag changes.
    void call(Regs& regs);

private:
    void installation_check(Regs& regs);
    void find_device(Regs& regs);
    void find_class_code(Regs& regs);
    void config_access(Regs& regs);
    // The index-th function that `match` takes, over the buses up to the
    // last one, in bus, device, function order.
    template <typename Match>
    std::optional<PciAddress> search(std::uint16_t index, Match match);
    // Functions above 0 exist only on a device whose function 0 says, by
    // bit 7 of its header type, that it has more.
    bool behind_multi_function_header(PciAddress at);

    PciBiosBehaviour behaviour_;
    ConfigSpaceSource& source_;
};

}  // namespace machine
