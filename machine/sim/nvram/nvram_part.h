#pragma once
// The nvRAM parts a T720x board can carry, as the chip's nvRAM interface
// sees them: a read or a write of one byte at a time, each taking the
// interface busy for a while, with the part's own timing rules behind it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/sim/nvram_file.h"

namespace machine::sim {

enum class NvramKind { serial_eeprom, page_flash };

struct NvramPartInfo {
    const char* name;
    NvramKind kind;
    std::uint32_t size;
    std::uint32_t page_size;
};

// nullptr for a name that is not a part.
const NvramPartInfo* find_nvram_part(const std::string& name);
const std::vector<NvramPartInfo>& nvram_parts();

class NvramPart {
public:
    virtual ~NvramPart() = default;

    // A read started at virtual time `now`: the byte the interface latches.
    virtual std::uint8_t read(std::uint32_t address, std::uint64_t now) = 0;
    // A write started at `now`; the part decides whether it takes it.
    virtual void write(std::uint32_t address, std::uint8_t value, std::uint64_t now) = 0;

    // How long the chip's interface stays busy for one read or write.
    virtual std::uint64_t read_busy_ns() const = 0;
    virtual std::uint64_t write_busy_ns() const = 0;

    // The byte the part holds at `offset` once every write under way has
    // completed: what the chip loads at the next power-on.
    virtual std::uint8_t settled(std::uint32_t offset) const = 0;

    virtual std::uint32_t size() const = 0;
};

std::unique_ptr<NvramPart> make_nvram_part(const NvramPartInfo& info, std::unique_ptr<NvramFile> file,
                                           bool write_protected);

// Timing of the serial EEPROMs and of the page-write flash parts.
inline constexpr std::uint64_t eeprom_read_busy_ns = 400'000;
inline constexpr std::uint64_t eeprom_write_busy_ns = 300'000;
inline constexpr std::uint64_t eeprom_write_cycle_ns = 4'000'000;
inline constexpr std::uint64_t flash_access_busy_ns = 2'000;
inline constexpr std::uint64_t flash_load_window_ns = 150'000;
inline constexpr std::uint64_t flash_program_ns = 10'000'000;

}  // namespace machine::sim
