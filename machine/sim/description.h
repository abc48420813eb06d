#pragma once
// A machine description as read from its JSON file (format in README.md).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "machine/pci_bios_emulation.h"
#include "posix/result.h"

namespace machine::sim {

struct PciLocation {
    std::uint8_t bus = 0;
    std::uint8_t slot = 0;
    std::uint8_t function = 0;

    std::uint8_t devfn() const { return static_cast<std::uint8_t>(slot << 3 | function); }
    friend bool operator==(const PciLocation&, const PciLocation&) = default;
};

// The BIOS's own behaviour, and the last bus its buses end at.
struct BiosDescription : machine::PciBiosBehaviour {
    std::uint8_t last_bus = 0;
};

struct BarDescription {
    enum class Type { none, io, memory, memory64 } type = Type::none;
    std::uint64_t size = 0;
    bool below_1mb = false;
    bool prefetchable = false;
};

struct GenericDescription {
    PciLocation location;
    std::uint16_t vendor_id = 0;
    std::uint16_t device_id = 0;
    std::uint8_t revision = 0;
    std::uint8_t base_class = 0xFF;
    std::uint8_t subclass = 0;
    std::uint8_t prog_if = 0;
    std::uint8_t header_type = 0;
    std::uint8_t bist = 0;
    std::uint8_t interrupt_pin = 0;
    std::uint8_t min_grant = 0;
    std::uint8_t max_latency = 0;
    std::uint16_t subsystem_vendor_id = 0;
    std::uint16_t subsystem_id = 0;
    std::vector<BarDescription> bars;  // BAR 0 upwards, a 64-bit BAR once
    std::uint32_t expansion_rom = 0;   // size in bytes, 0 for none
    bool hidden_from_search = false;
};

enum class Badr0Kind { nvram, io, memory_below_1mb, memory };
enum class Badr0Misplacement { none, below_a0000, above_1mb };

struct BoardFaults {
    bool nvram_stuck_busy = false;
    bool nvram_write_protected = false;
    std::set<unsigned> mbef_never_sets;
    std::set<unsigned> mbef_never_clears;
    // Occurrences (from 1, counted from power-on) of PCI writes to OMB1-4
    // that the chip loses: the mailbox bytes and their flags stay as they were.
    std::set<std::uint32_t> lost_mailbox_writes;
    std::set<std::uint32_t> corrupt_fifo_bytes;
    bool fifo_never_empty = false;
    Badr0Misplacement badr0_misplaced = Badr0Misplacement::none;
    bool hidden_from_search = false;
};

struct BoardDescription {
    PciLocation location;
    std::string part = "none";        // a name of nvram_parts(), or "none"
    std::filesystem::path nvram_file; // as written in the description
    bool addon_ports = false;
    Badr0Kind badr0 = Badr0Kind::nvram;
    BoardFaults faults;
};

inline constexpr std::uint32_t default_free_memory = machine::default_free_memory;
inline constexpr std::uint32_t default_dma_buffer = 0x20000;

// What the reader refuses as more than any PC of this kind has. Free
// memory is what a DOS program finds for its far heap (well under 1 MB on
// a real one); above 16 MB it is no figure a PC gives, and promkit sizes
// its content block from it.
inline constexpr std::uint32_t max_free_memory = 16 * 1024 * 1024;
// Every place there is: 256 buses of 32 slots of 8 functions.
inline constexpr std::size_t max_devices = 256 * 32 * 8;
// The nvRAM files of all boards together: every place a board with a
// 24C02, or 256 boards with the largest flash part.
inline constexpr std::uint64_t max_nvram_bytes = 16 * 1024 * 1024;
// The description file. A real PC's takes a few KB; every place filled
// takes 5 MB written tersely. The bound keeps what reading a hostile file
// costs to some hundred MB.
inline constexpr std::size_t max_description_bytes = 16 * 1024 * 1024;
inline constexpr std::size_t max_nvram_file_name = 255;

struct MachineDescription {
    BiosDescription bios;
    std::uint32_t free_memory = default_free_memory;
    std::uint32_t dma_buffer = default_dma_buffer;
    std::vector<GenericDescription> generic;
    std::vector<BoardDescription> boards;
};

// Parses description text; on failure the message is the problem, without
// a file name.
posix::Result<MachineDescription> parse_description(const std::string& text);

// Reads a description file; the message names the file, and says what it
// is when it is no regular file (a directory, a FIFO...).
posix::Result<MachineDescription> read_description(const std::filesystem::path& path);

// The real path of the description `given` names: a machine folder stands
// for its machine.json, and symbolic links are followed to the file they
// lead to. A machine is known by this path, so that it has one lock and one
// set of nvRAM files however it is reached. The message says why there is
// no such file (missing, a loop of links...).
posix::Result<std::filesystem::path> real_description_path(const std::filesystem::path& given);

// The JSON text of a description, as parse_description reads it back.
std::string description_text(const MachineDescription& description);

// The faults switched on, as t720x-sim's --fault options give them
// ("fifo_never_empty lost_mailbox_writes=3,22"); empty when there are none.
std::string board_faults_text(const BoardFaults& faults);

// "bus 0 slot 5 function 0", for messages.
std::string location_text(const PciLocation& location);

// The default nvRAM file name of a board at `location`.
std::string default_nvram_file_name(const PciLocation& location);

// The nvRAM file of a board, resolved against the description's folder.
std::filesystem::path nvram_path(const std::filesystem::path& description, const BoardDescription& board);

}  // namespace machine::sim
