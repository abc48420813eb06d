#pragma once
// Locating the chip under test by vendor and device ID, and the port table
// of its operation registers.
#include <array>
#include <cstdint>

namespace diag {

// The ID file in the current directory: the vendor ID in its first four
// characters, a separator, the device ID in the next four.
inline constexpr const char* id_file_name = "idfile.doc";
inline constexpr std::size_t id_file_length = 9;

struct ChipIds {
    std::uint16_t vendor_id = 0;
    std::uint16_t device_id = 0;
    bool operator==(const ChipIds&) const = default;
};

// The IDs the nine bytes of an ID file give (bytes past the end of a short
// file are 0). Any byte gives a digit, so a typo yields a wrong ID rather
// than none; the search then says it found nothing.
ChipIds ids_from_file_bytes(const std::array<std::uint8_t, id_file_length>& bytes);

// Sets TargetChip's IDs from the ID file. False when there is no such file
// (silently) or it cannot be read (with a message).
bool read_id_file();

// Searches for the chip, from the ID file or the default IDs, asking for
// other IDs while none is found. Fills bus, devfn, the IDs and io_base, or
// ends the program.
void find_target_chip();

// Reads BADR0 of the chip and gives each operation register its port.
void build_port_table();

}  // namespace diag
