#include "machine/pci_bios_emulation.h"

namespace machine {

namespace {

constexpr std::uint8_t vendor_id_register = 0x00;
constexpr std::uint8_t class_code_register = 0x08;  // with the revision in its low byte
constexpr std::uint8_t header_type_register = 0x0E;
constexpr std::uint8_t multi_function_bit = 0x80;

// The signature a BIOS with a broken installation check gives instead of "PCI ".
constexpr std::uint32_t wrong_signature = pci::signature ^ 0x00202000u;

void finish(Regs& regs, std::uint8_t status) {
    regs.set_ah(status);
    regs.carry = status != pci::successful;
}

// A search's answer: where the function is, or that there is none. Nothing
// else changes on failure.
void report_found(Regs& regs, const std::optional<PciAddress>& found) {
    if (!found) {
        finish(regs, pci::device_not_found);
        return;
    }
    regs.set_bh(found->bus);
    regs.set_bl(found->devfn);
    finish(regs, pci::successful);
}

}  // namespace

void PciBiosEmulation::call(Regs& regs) {
    // Without a PCI BIOS the interrupt knows no B1h function.
    if (!behaviour_.present || regs.ah() != pci::function_id) {
        regs.carry = true;
        return;
    }
    switch (regs.al()) {
    case pci::installation_check: installation_check(regs); break;
    case pci::find_device: find_device(regs); break;
    case pci::find_class_code: find_class_code(regs); break;
    case pci::read_config_byte:
    case pci::read_config_word:
    case pci::read_config_dword:
    case pci::write_config_byte:
    case pci::write_config_word:
    case pci::write_config_dword: config_access(regs); break;
    default: finish(regs, pci::func_not_supported); break;
    }
    if (behaviour_.carry_set_everywhere) regs.carry = true;
}

void PciBiosEmulation::installation_check(Regs& regs) {
    regs.set_al(behaviour_.hardware_mechanism);
    regs.set_bh(behaviour_.level_major);
    regs.set_bl(behaviour_.level_minor);
    regs.set_cl(source_.last_bus());
    regs.edx = behaviour_.wrong_signature ? wrong_signature : pci::signature;
    // No protected-mode entry point.
    regs.edi = 0;
    finish(regs, pci::successful);
    // A BIOS that fails its own check without saying so by the carry flag.
    if (behaviour_.bad_status) regs.set_ah(pci::func_not_supported);
    if (behaviour_.carry_set) regs.carry = true;
}

bool PciBiosEmulation::behind_multi_function_header(PciAddress at) {
    const PciAddress first{at.bus, static_cast<std::uint8_t>(at.devfn & 0xF8u)};
    // An absent function 0 reads all ones, header type included.
    if ((source_.read(first, vendor_id_register, 2) & 0xFFFFu) == 0xFFFFu) return false;
    return (source_.read(first, header_type_register, 1) & multi_function_bit) != 0;
}

template <typename Match>
std::optional<PciAddress> PciBiosEmulation::search(std::uint16_t index, Match match) {
    const std::uint8_t last_bus = source_.last_bus();
    for (const PciAddress& at : source_.functions()) {
        if (at.bus > last_bus) continue;
        if (at.function() != 0 && !behind_multi_function_header(at)) continue;
        if (!match(at)) continue;
        if (index == 0) return at;
        --index;
    }
    return std::nullopt;
}

void PciBiosEmulation::find_device(Regs& regs) {
    const std::uint16_t device = regs.cx();
    const std::uint16_t vendor = regs.dx();
    if (vendor == 0xFFFF) {
        finish(regs, pci::bad_vendor_id);
        return;
    }
    const std::uint32_t ids = std::uint32_t{device} << 16 | vendor;
    report_found(regs,
                 search(regs.si(), [&](PciAddress at) { return source_.read(at, vendor_id_register, 4) == ids; }));
}

void PciBiosEmulation::find_class_code(Regs& regs) {
    // Base class, sub-class and programming interface; the top byte of ECX
    // is not part of it.
    const std::uint32_t class_code = regs.ecx & 0xFFFFFFu;
    report_found(regs, search(regs.si(), [&](PciAddress at) {
                     return source_.read(at, class_code_register, 4) >> 8 == class_code;
                 }));
}

void PciBiosEmulation::config_access(Regs& regs) {
    const std::uint8_t fn = regs.al();
    const bool write = fn >= pci::write_config_byte;
    const unsigned kind = write ? fn - pci::write_config_byte : fn - pci::read_config_byte;
    const unsigned width = 1u << kind;
    const std::uint16_t reg = regs.di();
    if (reg > 0xFF || (reg & (width - 1)) != 0) {
        finish(regs, pci::bad_register_number);
        return;
    }
    const PciAddress at{regs.bh(), regs.bl()};
    const auto r = static_cast<std::uint8_t>(reg);
    if (write) {
        const std::uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u;
        source_.write(at, r, width, regs.ecx & mask);
    } else {
        const std::uint32_t value = source_.read(at, r, width);
        if (width == 1) regs.set_cl(static_cast<std::uint8_t>(value));
        else if (width == 2) regs.set_cx(static_cast<std::uint16_t>(value));
        else regs.ecx = value;
    }
    finish(regs, pci::successful);
}

}  // namespace machine
