/*
 * Forwards each configuration access to the core routine of the same width, adding the machine and
 * the device address. Both are taken from state at every call, so a changed bus or devfn redirects
 * the next access, and reset_state must have set the machine pointer first.
 */
#include "diag/pci_bios.h"

#include "diag/core/pci_bios.h"
#include "diag/state.h"

namespace diag {

std::uint8_t read_config_byte(std::uint8_t offset) {
    return core::read_config_byte(hardware(), target_address(), offset);
}

std::uint16_t read_config_word(std::uint8_t offset) {
    return core::read_config_word(hardware(), target_address(), offset);
}

std::uint32_t read_config_dword(std::uint8_t offset) {
    return core::read_config_dword(hardware(), target_address(), offset);
}

void write_config_byte(std::uint8_t offset, std::uint8_t value) {
    core::write_config_byte(hardware(), target_address(), offset, value);
}

void write_config_word(std::uint8_t offset, std::uint16_t value) {
    core::write_config_word(hardware(), target_address(), offset, value);
}

void write_config_dword(std::uint8_t offset, std::uint32_t value) {
    core::write_config_dword(hardware(), target_address(), offset, value);
}

}  // namespace diag
