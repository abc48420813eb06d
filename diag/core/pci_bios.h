#pragma once
// The PCI BIOS calls (interrupt 1Ah, AH = B1h) the diagnostics make, on the
// machine and device the caller names. The status of configuration reads
// and writes is not looked at: an absent device reads as the bus gives it.
#include <cstdint>

#include "machine/machine.h"

namespace diag::core {

// A device as the PCI BIOS addresses it.
struct PciAddress {
    std::uint8_t bus = 0;
    std::uint8_t devfn = 0;  // device in bits 7..3, function in bits 2..0
    bool operator==(const PciAddress&) const = default;
};

struct BiosInfo {
    bool present = false;
    std::uint8_t mechanisms = 0;  // AL: bits 1..0 configuration mechanisms, 5..4 special cycles
    std::uint8_t major = 0;       // interface level, BH.BL
    std::uint8_t minor = 0;
    std::uint8_t last_bus = 0;
};
// PCI BIOS PRESENT. Only the carry flag says there is no PCI BIOS: one that
// answers with a non-zero AH or without the "PCI " signature is still
// reported, so that the listing and the search show what it can do rather
// than a strange BIOS hiding behind "not found".
BiosInfo pci_bios_present(machine::Machine& m);

struct FindResult {
    std::uint8_t status = 0;  // AH
    bool carry = false;
    PciAddress address;
    bool found() const { return !carry && status == 0; }
};
// FIND PCI DEVICE and FIND PCI CLASS CODE for the index-th match.
FindResult find_pci_device(machine::Machine& m, std::uint16_t device_id, std::uint16_t vendor_id,
                           std::uint16_t index);
FindResult find_pci_class_code(machine::Machine& m, std::uint32_t class_code, std::uint16_t index);

std::uint8_t read_config_byte(machine::Machine& m, PciAddress at, std::uint8_t offset);
std::uint16_t read_config_word(machine::Machine& m, PciAddress at, std::uint8_t offset);
std::uint32_t read_config_dword(machine::Machine& m, PciAddress at, std::uint8_t offset);
void write_config_byte(machine::Machine& m, PciAddress at, std::uint8_t offset, std::uint8_t value);
void write_config_word(machine::Machine& m, PciAddress at, std::uint8_t offset, std::uint16_t value);
void write_config_dword(machine::Machine& m, PciAddress at, std::uint8_t offset, std::uint32_t value);

}  // namespace diag::core
