#pragma once
// pcidiag's configuration reads and writes. They address the device that
// TargetChip's bus and devfn hold at the moment; their status is not looked
// at.
#include <cstdint>

namespace diag {

std::uint8_t read_config_byte(std::uint8_t offset);
std::uint16_t read_config_word(std::uint8_t offset);
std::uint32_t read_config_dword(std::uint8_t offset);
void write_config_byte(std::uint8_t offset, std::uint8_t value);
void write_config_word(std::uint8_t offset, std::uint16_t value);
void write_config_dword(std::uint8_t offset, std::uint32_t value);

}  // namespace diag
