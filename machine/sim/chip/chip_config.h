#pragma once
// The T720x's configuration space as the chip loads it at power-on from
// nvRAM offsets 40h-7Fh (the configuration image), or from its built-in
// defaults when there is no nvRAM or the vendor ID there reads FFFFh.
#include <array>
#include <cstdint>

#include "machine/sim/bus/config_space.h"
#include "machine/sim/description.h"

namespace machine::sim {

using ConfigImageBytes = std::array<std::uint8_t, 64>;

// Offset of the configuration image in the nvRAM.
inline constexpr std::uint32_t config_image_offset = 0x40;

// The chip's built-in defaults: the maker's vendor ID, the default device
// ID, class FFh, BADR0 I/O of 64 bytes, interrupt pin INTA#.
ConfigImageBytes chip_default_image();

// Command register bits the chip lets software change: I/O space, memory
// space, bus master, parity error response, SERR#.
inline constexpr std::uint16_t chip_command_writable = 0x0147;

// Loads `image` into a configuration space. `badr0` overrides the kind the
// image gives BADR0, as a description may ask.
ConfigSpace chip_config_from_image(const ConfigImageBytes& image, Badr0Kind badr0);

// The size and type a BAR image value gives (bits 29-4 memory, 29-2 I/O
// size mask; bit 0 I/O; bit 1 below 1 MB; bit 3 prefetchable); a whole
// value of 0 is no BAR.
Bar bar_from_image(std::uint32_t value);
Bar rom_from_image(std::uint32_t value);

}  // namespace machine::sim
