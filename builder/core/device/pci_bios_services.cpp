/*
 * Puts requests to the PCI BIOS in a register set and reads the answers out of the same set once
 * the machine has run the call. The device search and the configuration reads judge the outcome
 * through status_of, while the installation check makes its own stricter test. The three
 * fixed-width reads go through read_cfg to bios_cfg_read, which makes the call.
 */
#include "builder/core/device/pci_bios_services.h"

namespace builder::core {

namespace {

// The function number goes in AH and the sub-function in AL, so a caller adds only its own
// arguments.
machine::Regs call_with(std::uint8_t function) {
    machine::Regs r;
    r.set_ah(machine::pci::function_id);
    r.set_al(function);
    return r;
}

// A call that failed says so with the carry flag; one that did not gives
// its return code in AH.
PciBiosStatus status_of(const machine::Regs& r) { return r.carry ? bios_carry_set : PciBiosStatus{r.ah()}; }

}  // namespace

PciBiosStatus bios_pci_present(machine::Machine& m, std::uint8_t* mechanism, std::uint16_t* interface_level,
                               std::uint8_t* last_bus) {
    // One register set carries the request in and the answer out, so arguments must be loaded
    // before the call and results taken after it.
    machine::Regs r = call_with(machine::pci::installation_check);
    m.pci_bios(r);
    // Whatever else answers the interrupt, only a BIOS that signs with
    // "PCI " is one.
    if (r.carry || r.ah() != 0 || r.edx != machine::pci::signature) return bios_carry_set;
    if (mechanism != nullptr) *mechanism = r.al();
    if (interface_level != nullptr) *interface_level = r.bx();
    if (last_bus != nullptr) *last_bus = r.cl();
    return bios_success;
}

PciBiosStatus bios_find_pci_device(machine::Machine& m, std::uint16_t device_id, std::uint16_t vendor_id,
                                   std::uint16_t index, std::uint8_t* bus, std::uint8_t* device_function) {
    machine::Regs r = call_with(machine::pci::find_device);
    r.set_cx(device_id);
    r.set_dx(vendor_id);
    r.set_si(index);
    m.pci_bios(r);
    const PciBiosStatus status = status_of(r);
    if (status == bios_success) {
        // The answer comes back in BX, bus in the high byte: BX = 011Ah is bus 1, device 3,
        // function 2.
        if (bus != nullptr) *bus = r.bh();
        if (device_function != nullptr) *device_function = r.bl();
    }
    return status;
}

PciBiosStatus bios_cfg_read(machine::Machine& m, std::uint8_t subfunction, std::uint8_t bus,
                            std::uint8_t device_function, std::uint8_t reg, std::uint32_t* value) {
    machine::Regs r = call_with(subfunction);
    r.set_bh(bus);
    r.set_bl(device_function);
    r.set_di(reg);
    m.pci_bios(r);
    const PciBiosStatus status = status_of(r);
    // ECX is passed on uncut, so a caller of a byte or word read must drop the upper bits itself,
    // as read_cfg does.
    if (status == bios_success && value != nullptr) *value = r.ecx;
    return status;
}

namespace {

// A read of one width: ECX cut to the bits the width holds.
template <typename Value>
PciBiosStatus read_cfg(machine::Machine& m, std::uint8_t subfunction, std::uint8_t bus, std::uint8_t device_function,
                       std::uint8_t reg, Value* value) {
    // A local takes the full 32 bits because the caller's variable may be narrower. ECX =
    // 12345678h gives 78h to a byte read and 5678h to a word read.
    std::uint32_t ecx = 0;
    const PciBiosStatus status = bios_cfg_read(m, subfunction, bus, device_function, reg, &ecx);
    if (status == bios_success && value != nullptr) *value = static_cast<Value>(ecx);
    return status;
}

}  // namespace

// The pointer's type sets the cut in read_cfg and the constant sets the width the BIOS reads, so
// the two must be changed together.
PciBiosStatus bios_read_cfg_byte(machine::Machine& m, std::uint8_t bus, std::uint8_t device_function,
                                 std::uint8_t reg, std::uint8_t* value) {
    return read_cfg(m, machine::pci::read_config_byte, bus, device_function, reg, value);
}

PciBiosStatus bios_read_cfg_word(machine::Machine& m, std::uint8_t bus, std::uint8_t device_function,
                                 std::uint8_t reg, std::uint16_t* value) {
    return read_cfg(m, machine::pci::read_config_word, bus, device_function, reg, value);
}

PciBiosStatus bios_read_cfg_dword(machine::Machine& m, std::uint8_t bus, std::uint8_t device_function,
                                  std::uint8_t reg, std::uint32_t* value) {
    return read_cfg(m, machine::pci::read_config_dword, bus, device_function, reg, value);
}

}  // namespace builder::core
