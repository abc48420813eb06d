#pragma once
// The builder's calls of the PCI BIOS (interrupt 1Ah, AH = B1h): the
// installation check, the search for a device by its IDs and the reads of
// configuration registers. Each gives a status: 0 success, 1 the BIOS set
// the carry flag (or, for the installation check, answered in any way but a
// plain success), any other value the BIOS's return code. The out-parameters
// may be null and are written only on success.
#include <cstdint>

#include "machine/machine.h"

namespace builder::core {

using PciBiosStatus = std::uint16_t;

inline constexpr PciBiosStatus bios_success = 0;
inline constexpr PciBiosStatus bios_carry_set = 1;

// Installation check: the hardware mechanism byte, the interface level
// (major version high, minor low) and the number of the last PCI bus.
PciBiosStatus bios_pci_present(machine::Machine& m, std::uint8_t* mechanism, std::uint16_t* interface_level,
                               std::uint8_t* last_bus);

// Where the index-th device (from 0) with these IDs sits: its bus and its
// device/function number (device in bits 7-3, function in bits 2-0).
PciBiosStatus bios_find_pci_device(machine::Machine& m, std::uint16_t device_id, std::uint16_t vendor_id,
                                   std::uint16_t index, std::uint8_t* bus, std::uint8_t* device_function);

// One configuration read with sub-function 08h, 09h or 0Ah; the whole of ECX
// goes to `value`. The three reads below keep what their width holds.
PciBiosStatus bios_cfg_read(machine::Machine& m, std::uint8_t subfunction, std::uint8_t bus,
                            std::uint8_t device_function, std::uint8_t reg, std::uint32_t* value);

PciBiosStatus bios_read_cfg_byte(machine::Machine& m, std::uint8_t bus, std::uint8_t device_function,
                                 std::uint8_t reg, std::uint8_t* value);
PciBiosStatus bios_read_cfg_word(machine::Machine& m, std::uint8_t bus, std::uint8_t device_function,
                                 std::uint8_t reg, std::uint16_t* value);
PciBiosStatus bios_read_cfg_dword(machine::Machine& m, std::uint8_t bus, std::uint8_t device_function,
                                  std::uint8_t reg, std::uint32_t* value);

}  // namespace builder::core
