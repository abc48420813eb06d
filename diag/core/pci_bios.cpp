/*
 * Makes each PCI BIOS call by loading a register set, letting the machine carry out the call and
 * picking the answer out of the registers left behind. The searches keep AH and the carry flag in
 * their result, while configuration reads and writes share two helpers that drop both. No state is
 * kept here between calls.
 */
#include "diag/core/pci_bios.h"

namespace diag::core {

namespace {

// `regs` is a copy that the BIOS call changes in place, so the caller's own set stays as it was.
// AH and AL are set here, over whatever the caller had in them.
machine::Regs call(machine::Machine& m, std::uint8_t function, machine::Regs regs) {
    regs.set_ah(machine::pci::function_id);
    regs.set_al(function);
    m.pci_bios(regs);
    return regs;
}

// The address is filled in even when the search failed, so found() has to be asked before it is
// used.
FindResult find_result(const machine::Regs& out) { return {out.ah(), out.carry, {out.bh(), out.bl()}}; }

machine::Regs config_regs(PciAddress at, std::uint8_t offset) {
    machine::Regs regs;
    regs.set_bh(at.bus);
    // Device 5, function 0 is devfn 5 << 3 = 28h.
    regs.set_bl(at.devfn);
    regs.set_di(offset);
    return regs;
}

std::uint32_t config_read(machine::Machine& m, std::uint8_t function, PciAddress at, std::uint8_t offset) {
    // ECX comes back whole; the byte and word readers cut it down to CL or CX, which hold their
    // answers.
    return call(m, function, config_regs(at, offset)).ecx;
}

void config_write(machine::Machine& m, std::uint8_t function, PciAddress at, std::uint8_t offset,
                  std::uint32_t value) {
    machine::Regs regs = config_regs(at, offset);
    // Narrower values arrive zero-extended, so the unused upper part of ECX is 0.
    regs.ecx = value;
    call(m, function, regs);
}

}  // namespace

BiosInfo pci_bios_present(machine::Machine& m) {
    const machine::Regs out = call(m, machine::pci::installation_check, {});
    // The default result has `present` false and zeros elsewhere.
    if (out.carry) return {};
    return {true, out.al(), out.bh(), out.bl(), out.cl()};
}

FindResult find_pci_device(machine::Machine& m, std::uint16_t device_id, std::uint16_t vendor_id,
                           std::uint16_t index) {
    machine::Regs regs;
    regs.set_cx(device_id);
    regs.set_dx(vendor_id);
    regs.set_si(index);
    return find_result(call(m, machine::pci::find_device, regs));
}

FindResult find_pci_class_code(machine::Machine& m, std::uint32_t class_code, std::uint16_t index) {
    machine::Regs regs;
    // A class code has 24 bits and needs ECX: CX alone would turn 030000h into 0000h and lose the
    // base class.
    regs.ecx = class_code;
    regs.set_si(index);
    return find_result(call(m, machine::pci::find_class_code, regs));
}

std::uint8_t read_config_byte(machine::Machine& m, PciAddress at, std::uint8_t offset) {
    return static_cast<std::uint8_t>(config_read(m, machine::pci::read_config_byte, at, offset));
}

std::uint16_t read_config_word(machine::Machine& m, PciAddress at, std::uint8_t offset) {
    return static_cast<std::uint16_t>(config_read(m, machine::pci::read_config_word, at, offset));
}

std::uint32_t read_config_dword(machine::Machine& m, PciAddress at, std::uint8_t offset) {
    return config_read(m, machine::pci::read_config_dword, at, offset);
}

void write_config_byte(machine::Machine& m, PciAddress at, std::uint8_t offset, std::uint8_t value) {
    config_write(m, machine::pci::write_config_byte, at, offset, value);
}

void write_config_word(machine::Machine& m, PciAddress at, std::uint8_t offset, std::uint16_t value) {
    config_write(m, machine::pci::write_config_word, at, offset, value);
}

void write_config_dword(machine::Machine& m, PciAddress at, std::uint8_t offset, std::uint32_t value) {
    config_write(m, machine::pci::write_config_dword, at, offset, value);
}

}  // namespace diag::core
