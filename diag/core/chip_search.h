#pragma once
// Finding the chip by vendor and device ID: the IDs of the ID file or the
// built-in defaults, and the PCI BIOS search for them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "diag/core/pci_bios.h"
#include "machine/machine.h"

namespace diag::core {

// The ID file: the vendor ID in its first four characters, a separator, the
// device ID in the next four.
inline constexpr const char* id_file_name = "idfile.doc";
inline constexpr std::size_t id_file_length = 9;

struct ChipIds {
    std::uint16_t vendor_id = 0;
    std::uint16_t device_id = 0;
    bool operator==(const ChipIds&) const = default;
};

// The maker's vendor ID and the chip's default device ID.
ChipIds default_chip_ids();

// The IDs the nine bytes of an ID file give (bytes past the end of a short
// file are 0). Any byte gives a digit, so a typo yields a wrong ID rather
// than none; the search then finds nothing.
ChipIds ids_from_file_bytes(const std::array<std::uint8_t, id_file_length>& bytes);

enum class IdFileStatus {
    read,        // ids holds what the file says
    missing,     // no file that could be opened: the defaults are for that
    unreadable,  // opened but not read (or not a regular file)
};
struct IdFile {
    IdFileStatus status = IdFileStatus::missing;
    ChipIds ids;
};
IdFile read_id_file(const std::string& path);

// FIND PCI DEVICE for the index-th chip with these IDs.
FindResult find_chip(machine::Machine& m, ChipIds ids, std::uint16_t index = 0);

}  // namespace diag::core
