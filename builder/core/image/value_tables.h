#pragma once
// The tables that give the values of the image's fields their names, as
// parallel arrays of codes and names. Every name list ends with a null entry,
// where the pick lists stop.
#include <array>
#include <cstdint>
#include <optional>

namespace builder::core {

template <std::size_t count>
using NameList = std::array<const char*, count + 1>;

// Region sizes of memory base addresses: entry i is 16 << i bytes, up to
// 1 GB. A mask has ones from the bit of the size up to bit 29.
inline constexpr int mem_size_count = 27;
inline constexpr std::array<std::uint32_t, mem_size_count> mem_size_masks = [] {
    std::array<std::uint32_t, mem_size_count> masks{};
    for (int i = 0; i < mem_size_count; ++i) {
        masks[i] = static_cast<std::uint32_t>(std::uint64_t{0x3FFFFFF0} << i) & 0x3FFFFFFFu;
    }
    return masks;
}();
inline constexpr NameList<mem_size_count> mem_size_names = {
    "16 bytes  ", "32 bytes  ", "64 bytes  ", "128 bytes ", "256 bytes ", "512 bytes ", "1 Kbytes  ",
    "2 Kbytes  ", "4 Kbytes  ", "8 Kbytes  ", "16 Kbytes ", "32 Kbytes ", "64 Kbytes ", "128 Kbytes",
    "256 Kbytes", "512 Kbytes", "1 Mbytes  ", "2 Mbytes  ", "4 Mbytes  ", "8 Mbytes  ", "16 Mbytes ",
    "32 Mbytes ", "64 Mbytes ", "128 Mbytes", "256 Mbytes", "512 Mbytes", "1 Gbytes  ", nullptr,
};

// Region sizes of I/O base addresses: 4 and 8 bytes (their masks keep the
// I/O bit), then 16 bytes up to 1 GB as for memory.
inline constexpr int io_size_count = 29;
inline constexpr std::array<std::uint32_t, io_size_count> io_size_masks = [] {
    std::array<std::uint32_t, io_size_count> masks{0x3FFFFFFDu, 0x3FFFFFF9u};
    for (int i = 2; i < io_size_count; ++i) {
        masks[i] = static_cast<std::uint32_t>(std::uint64_t{0x3FFFFFFC} << i) & 0x3FFFFFFFu;
    }
    return masks;
}();
inline constexpr NameList<io_size_count> io_size_names = {
    "4 bytes   ", "8 bytes   ", "16 bytes  ", "32 bytes  ", "64 bytes  ", "128 bytes ", "256 bytes ", "512 bytes ",
    "1 Kbytes  ", "2 Kbytes  ", "4 Kbytes  ", "8 Kbytes  ", "16 Kbytes ", "32 Kbytes ", "64 Kbytes ", "128 Kbytes",
    "256 Kbytes", "512 Kbytes", "1 Mbytes  ", "2 Mbytes  ", "4 Mbytes  ", "8 Mbytes  ", "16 Mbytes ", "32 Mbytes ",
    "64 Mbytes ", "128 Mbytes", "256 Mbytes", "512 Mbytes", "1 Gbytes  ", nullptr,
};

// Indexed by bit 1 of a memory base address.
inline constexpr NameList<2> mem_location_names = {"Locate Anywhere in Memory", "Locate Below 1MB", nullptr};

// Pass-through widths, indexed by the digit the user types; the code goes
// into bits 31-30 of the base address.
inline constexpr int width_count = 4;
inline constexpr std::array<std::uint32_t, width_count> width_codes = {3, 2, 1, 0};
inline constexpr NameList<width_count> width_names = {"32-bits", "16-bits", "8-bits ", "Disable", nullptr};
// The width in bits; 0 for no pass-through.
inline constexpr std::array<int, width_count> width_bits = {32, 16, 8, 0};

// Expansion ROM sizes: bits 31-11 the size mask, bit 0 the enable.
inline constexpr int rom_size_count = 7;
inline constexpr std::array<std::uint32_t, rom_size_count> rom_sizes = {
    0x00000000u, 0xFFFFF801u, 0xFFFFF001u, 0xFFFFE001u, 0xFFFFC001u, 0xFFFF8001u, 0xFFFF0001u,
};
inline constexpr NameList<rom_size_count> rom_size_names = {
    "None - Disabled",       "2K bytes  (512 DWORDS)", "4K bytes  (1K DWORDS)",  "8K bytes  (2K DWORDS)",
    "16K bytes (4K DWORDS)", "32K bytes (8K DWORDS)",  "64K bytes (16K DWORDS)", nullptr,
};

// Indexed by the interrupt pin value.
inline constexpr int int_pin_count = 5;
inline constexpr NameList<int_pin_count> int_pin_names = {"None", "INTA#", "INTB#", "INTC#", "INTD#", nullptr};

inline constexpr int class_count = 8;
inline constexpr std::array<std::uint8_t, class_count> class_codes = {0x00, 0x01, 0x02, 0x03,
                                                                      0x04, 0x05, 0x06, 0xFF};
inline constexpr NameList<class_count> class_names = {
    "Early, pre-2.0 PCI Spec Device",
    "Mass Storage Controller",
    "Network Controller",
    "Display Controller",
    "Multimedia Device",
    "Memory Controller",
    "Bridge Device",
    "Device does not fit defined class codes",
    nullptr,
};

// Seven places of sub-class codes per base class index; places after a
// class's last code hold 00h, and its name list ends there.
inline constexpr int subclass_places = 7;
inline constexpr std::array<std::array<std::uint8_t, subclass_places>, class_count> subclass_codes = {{
    {0x00, 0x01},
    {0x00, 0x01, 0x02, 0x03, 0x80},
    {0x00, 0x01, 0x02, 0x80},
    {0x00, 0x01, 0x80},
    {0x00, 0x01, 0x80},
    {0x00, 0x01, 0x80},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x80},
    {0x00},
}};
inline constexpr std::array<NameList<subclass_places>, class_count> subclass_names = {{
    {"All Devices other than VGA    ", "VGA-compatible Device         "},
    {"SCSI Controller              ", "IDE Controller               ", "Floppy Disk Controller       ",
     "IPI Controller               ", "Other Mass Storage Controller"},
    {"Ethernet Controller          ", "Token Ring Controller        ", "FDDI Controller              ",
     "Other Network Controller     "},
    {"VGA-compatible Controller    ", "XGA controller               ", "Other Display Controller     "},
    {"Video Device                 ", "Audio Device                 ", "Other Multimedia Device      "},
    {"RAM Memory Controller        ", "Flash Memory Controller      ", "Other Memory Controller      "},
    {"HOST/PCI Bridge              ", "PCI/ISA Bridge               ", "PCI/EISA Bridge              ",
     "PCI/Micro Channel Bridge     ", "PCI/PCI Bridge               ", "PCI/PCMCIA Bridge            ",
     "Other Bridge Type            "},
    {"Not Applicable                "},
}};

// The entry whose value equals a code or value, or nothing when no entry
// does; the first of equal entries. What the editors' lookups below fall
// back from, and what tells a value in no table from the first entry.
std::optional<int> find_class(std::uint8_t code);
std::optional<int> find_subclass(int class_idx, std::uint8_t code);
std::optional<int> find_rom_size(std::uint32_t value);
std::optional<int> find_mem_size(std::uint32_t value);
std::optional<int> find_io_size(std::uint32_t value);

// The number of bytes of the region a size mask of either table gives: the
// lowest of bits 29-2 set, 1 GB when none is (the I/O masks' bits 1-0 are
// the 4- and 8-byte regions' own and not part of the size).
std::uint64_t region_size(std::uint32_t mask);

// Lookups for the editors. Each gives an index into its table, and 0 when
// nothing matches, so that a loaded image with a value outside the tables
// shows (and, once accepted, stores) the table's first entry.

// The first of the eight base class codes equal to `code`.
int class_index(std::uint8_t code);
// The first of the seven places of the base class at `class_idx` equal to
// `code`; 0 also for a class index outside the table.
int subclass_index(int class_idx, std::uint8_t code);
// Number of sub-class names of the base class at `class_idx`.
int subclass_count(int class_idx);
// The first of the seven expansion ROM values equal to `value`.
int rom_index(std::uint32_t value);
// Size index of a memory base address: its bits 29-4 against the masks'.
int mem_size_index(std::uint32_t value);
// Size index of an I/O base address: its bits 29-2 against the masks'.
int io_size_index(std::uint32_t value);
// Pass-through width index of a base address: 3 - (bits 31-30).
int width_index(std::uint32_t value);
// The code for bits 31-30 of a width index (0 to 3): 3 - index.
std::uint32_t width_code(int width_idx);

}  // namespace builder::core
