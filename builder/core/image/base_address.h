#pragma once
// How a base address value is read and built. Base address 0 is the chip's
// operation register block: always 64 bytes and never disabled, stored with
// the maker's vendor ID in its high half, which must not be mistaken for a
// size or a pass-through width when it is shown or edited.
#include <cstdint>

#include "build_settings.h"

namespace builder::core {

inline constexpr int base_address_count = 5;

inline constexpr std::uint32_t base_address_io = 0x01;            // bit 0: I/O space
inline constexpr std::uint32_t base_address_below_1mb = 0x02;     // bit 1, memory only
inline constexpr std::uint32_t base_address_prefetchable = 0x08;  // bit 3, memory only

// The editor's numbering of the kinds of base address.
enum class BaseAddressType { memory = 1, io = 2, disabled = 3 };

// A whole value of 0 disables base addresses 1 to 4; base address 0 is
// memory or I/O whatever it holds.
constexpr BaseAddressType base_address_type(int n, std::uint32_t value) {
    if (n != 0 && value == 0) {
        return BaseAddressType::disabled;
    }
    return (value & base_address_io) != 0 ? BaseAddressType::io : BaseAddressType::memory;
}

// Stored value `value` of base address n as it is shown and edited: for base
// address 0 bits 31-8 read as all ones, so that it reads as 64 bytes, 32 bits
// wide.
constexpr std::uint32_t read_base_address(int n, std::uint32_t value) {
    return n == 0 ? value | 0xFFFFFF00u : value;
}

// The value stored for base address 0 from an edited value: its low byte,
// FFh above it and the maker's vendor ID in the high half.
constexpr std::uint32_t stored_base_address0(std::uint32_t value) {
    return (value & 0xFFu) | 0xFF00u | (std::uint32_t{settings::maker_vendor_id} << 16);
}

}  // namespace builder::core
