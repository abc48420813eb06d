#include "diag/pci_bios.h"

#include "diag/state.h"

namespace diag {

namespace {

machine::Regs call(std::uint8_t function, machine::Regs regs) {
    regs.set_ah(machine::pci::function_id);
    regs.set_al(function);
    state.machine->pci_bios(regs);
    return regs;
}

FindResult find_result(const machine::Regs& out) {
    return {out.ah(), out.carry, out.bh(), out.bl()};
}

// Registers addressing `offset` of the device TargetChip points at.
machine::Regs config_regs(std::uint8_t offset) {
    machine::Regs regs;
    regs.set_bh(state.target_chip.bus);
    regs.set_bl(state.target_chip.devfn);
    regs.set_di(offset);
    return regs;
}

std::uint32_t config_read(std::uint8_t function, std::uint8_t offset) {
    return call(function, config_regs(offset)).ecx;
}

void config_write(std::uint8_t function, std::uint8_t offset, std::uint32_t value) {
    machine::Regs regs = config_regs(offset);
    regs.ecx = value;
    call(function, regs);
}

}  // namespace

BiosInfo pci_bios_present() {
    const machine::Regs out = call(machine::pci::installation_check, {});
    if (out.carry) return {};
    return {true, out.al(), out.bh(), out.bl(), out.cl()};
}

FindResult find_pci_device(std::uint16_t device_id, std::uint16_t vendor_id, std::uint16_t index) {
    machine::Regs regs;
    regs.set_cx(device_id);
    regs.set_dx(vendor_id);
    regs.set_si(index);
    return find_result(call(machine::pci::find_device, regs));
}

FindResult find_pci_class_code(std::uint32_t class_code, std::uint16_t index) {
    machine::Regs regs;
    regs.ecx = class_code;
    regs.set_si(index);
    return find_result(call(machine::pci::find_class_code, regs));
}

std::uint8_t read_config_byte(std::uint8_t offset) {
    return static_cast<std::uint8_t>(config_read(machine::pci::read_config_byte, offset));
}

std::uint16_t read_config_word(std::uint8_t offset) {
    return static_cast<std::uint16_t>(config_read(machine::pci::read_config_word, offset));
}

std::uint32_t read_config_dword(std::uint8_t offset) { return config_read(machine::pci::read_config_dword, offset); }

void write_config_byte(std::uint8_t offset, std::uint8_t value) {
    config_write(machine::pci::write_config_byte, offset, value);
}

void write_config_word(std::uint8_t offset, std::uint16_t value) {
    config_write(machine::pci::write_config_word, offset, value);
}

void write_config_dword(std::uint8_t offset, std::uint32_t value) {
    config_write(machine::pci::write_config_dword, offset, value);
}

}  // namespace diag
