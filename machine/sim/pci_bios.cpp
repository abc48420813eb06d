/*
 * Serves PCI BIOS calls against the simulated bus. call() picks a handler by AL; the handler takes
 * its arguments from the registers, leaves its results there and ends in finish(), which makes AH
 * and carry agree. Flags in d_ can then spoil parts of that answer. Searches filter functions by
 * last bus, visibility and reachability, while config_access applies no such filter of its own and
 * asks the bus by number.
 */
#include "machine/sim/pci_bios.h"

namespace machine::sim {

namespace {

void finish(machine::Regs& regs, std::uint8_t status) {
    regs.set_ah(status);
    regs.carry = status != machine::pci::successful;
}

// A search's answer: where the function is, or that there is none.
void report_found(machine::Regs& regs, const PciFunction* f) {
    if (f == nullptr) {
        finish(regs, machine::pci::device_not_found);
        return;
    }
    regs.set_bh(f->location().bus);
    regs.set_bl(f->location().devfn());
    finish(regs, machine::pci::successful);
}

}  // namespace

void PciBios::call(machine::Regs& regs) const {
    // Without a PCI BIOS the interrupt knows no B1h function.
    if (!d_.present || regs.ah() != machine::pci::function_id) {
        regs.carry = true;
        return;
    }
    switch (regs.al()) {
    case machine::pci::installation_check: installation_check(regs); break;
    case machine::pci::find_device: find_device(regs); break;
    case machine::pci::find_class_code: find_class_code(regs); break;
    case machine::pci::read_config_byte:
    case machine::pci::read_config_word:
    case machine::pci::read_config_dword:
    case machine::pci::write_config_byte:
    case machine::pci::write_config_word:
    case machine::pci::write_config_dword: config_access(regs); break;
    default: finish(regs, machine::pci::func_not_supported); break;
    }
    // This must come last: every branch above ends by way of finish(), which would overwrite the
    // carry flag.
    if (d_.carry_set_everywhere) regs.carry = true;
}

void PciBios::installation_check(machine::Regs& regs) const {
    regs.set_al(d_.hardware_mechanism);
    regs.set_bh(d_.level_major);
    regs.set_bl(d_.level_minor);
    regs.set_cl(d_.last_bus);
    regs.edx = d_.wrong_signature ? 0x20494350u ^ 0x00202000u : machine::pci::signature;
    regs.edi = 0;
    finish(regs, machine::pci::successful);
    // A BIOS that fails its own check without saying so by the carry flag.
    if (d_.bad_status) regs.set_ah(machine::pci::func_not_supported);
    if (d_.carry_set) regs.carry = true;
}

template <typename Match>
const PciFunction* PciBios::search(std::uint16_t index, Match match) const {
    for (const auto& f : bus_.functions()) {
        // A function skipped here uses up no index, so the caller sees an unbroken count of
        // matches.
        if (f->location().bus > d_.last_bus || f->hidden_from_search() || !bus_.reachable(*f)) continue;
        if (!match(*f)) continue;
        // Index 0 is the first match; with SI = 1 the first match only lowers index and the second
        // is returned.
        if (index == 0) return f.get();
        --index;
    }
    return nullptr;
}

void PciBios::find_device(machine::Regs& regs) const {
    const std::uint16_t device = regs.cx();
    const std::uint16_t vendor = regs.dx();
    if (vendor == 0xFFFF) {
        finish(regs, machine::pci::bad_vendor_id);
        return;
    }
    const PciFunction* f = search(regs.si(), [&](const PciFunction& candidate) {
        const ConfigSpace& c = candidate.config();
        return c.vendor() == vendor && c.read(reg::device_id, 2) == device;
    });
    report_found(regs, f);
}

void PciBios::find_class_code(machine::Regs& regs) const {
    const std::uint32_t class_code = regs.ecx & 0xFFFFFFu;
    const PciFunction* f = search(regs.si(), [&](const PciFunction& candidate) {
        return candidate.config().class_code() == class_code;
    });
    report_found(regs, f);
}

void PciBios::config_access(machine::Regs& regs) const {
    const std::uint8_t fn = regs.al();
    const bool write = fn >= machine::pci::write_config_byte;
    // This relies on byte, word and dword being numbered in a row: the dword function is two above
    // the byte one, so kind is 2 and width is 4.
    const unsigned kind = write ? fn - machine::pci::write_config_byte : fn - machine::pci::read_config_byte;
    const unsigned width = 1u << kind;
    const std::uint16_t reg = regs.di();
    // Accesses must be aligned to their width: a dword at 42h leaves 42h & 3 = 2 and is refused,
    // while 44h passes.
    if (reg > 0xFF || (reg & (width - 1)) != 0) {
        finish(regs, machine::pci::bad_register_number);
        return;
    }
    PciFunction* f = bus_.find(regs.bh(), regs.bl());
    const auto r = static_cast<std::uint8_t>(reg);
    if (write) {
        // A word gives FFFFh; width 4 is handled apart because shifting a 32-bit value by 32 is
        // undefined.
        const std::uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
        if (f != nullptr) f->config_write(r, width, regs.ecx & mask);
    } else {
        // Nobody answers at an empty place: the read gives all ones.
        const std::uint32_t value = f != nullptr ? f->config_read(r, width) : 0xFFFFFFFFu;
        if (width == 1) regs.set_cl(static_cast<std::uint8_t>(value));
        else if (width == 2) regs.set_cx(static_cast<std::uint16_t>(value));
        else regs.ecx = value;
    }
    // An empty place also ends in success, so a caller detects it by the all ones, not by the
    // status.
    finish(regs, machine::pci::successful);
}

}  // namespace machine::sim
