#pragma once
// A PCI configuration space of 256 bytes: plain registers with a mask of
// writable bits, and base address registers that keep only the address
// bits their size allows, so that writing all ones reads back the size
// mask and the type bits. Only the 64-byte header is kept: no simulated
// function has registers of its own above it, so they read 0 and take no
// writes, and a bus of thousands of functions stays small.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace machine::sim {

enum class BarType { none, io, memory32, memory64, memory64_high };

struct Bar {
    BarType type = BarType::none;
    std::uint64_t size = 0;  // a power of two
    bool below_1mb = false;
    bool prefetchable = false;
    std::uint32_t address = 0;
    std::uint32_t high_address = 0;  // upper half of a 64-bit BAR
    bool enabled = false;            // expansion ROM only: bit 0
    bool assigned = false;           // the power-on assignment found room for it
};

namespace reg {
inline constexpr std::uint8_t vendor_id = 0x00;
inline constexpr std::uint8_t device_id = 0x02;
inline constexpr std::uint8_t command = 0x04;
inline constexpr std::uint8_t revision = 0x08;
inline constexpr std::uint8_t prog_if = 0x09;
inline constexpr std::uint8_t subclass = 0x0A;
inline constexpr std::uint8_t base_class = 0x0B;
inline constexpr std::uint8_t header_type = 0x0E;
inline constexpr std::uint8_t bar0 = 0x10;
inline constexpr std::uint8_t expansion_rom = 0x30;
inline constexpr std::uint8_t interrupt_line = 0x3C;
}  // namespace reg

namespace command_bit {
inline constexpr std::uint16_t io_space = 0x0001;
inline constexpr std::uint16_t memory_space = 0x0002;
inline constexpr std::uint16_t bus_master = 0x0004;
}  // namespace command_bit

// A block of ports or addresses a BAR decodes: `first` up to, not
// including, `end`.
struct DecodedRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

inline constexpr std::size_t header_bytes = 64;

class ConfigSpace {
public:
    std::array<std::uint8_t, header_bytes> bytes{};
    std::array<std::uint8_t, header_bytes> writable{};
    std::array<Bar, 6> bars{};
    Bar rom{};

    // `width` 1, 2 or 4 at a register aligned to it.
    std::uint32_t read(std::uint8_t reg, unsigned width) const;
    void write(std::uint8_t reg, unsigned width, std::uint32_t value);

    std::uint16_t command() const;
    void set_command(std::uint16_t value);
    std::uint32_t class_code() const;  // base class, sub-class, prog-if
    std::uint16_t vendor() const { return static_cast<std::uint16_t>(read(reg::vendor_id, 2)); }

    // `reg` inside the header.
    void set_byte(std::uint8_t reg, std::uint8_t value, std::uint8_t writable_bits = 0);
    void set_word(std::uint8_t reg, std::uint16_t value, std::uint16_t writable_bits = 0);
    void set_dword(std::uint8_t reg, std::uint32_t value);

    // What BAR `index` decodes now (an address set, and its space
    // enabled), and the offset into it that `port` or `address` falls on.
    std::optional<DecodedRange> io_range(unsigned index) const;
    std::optional<DecodedRange> memory_range(unsigned index) const;
    std::optional<std::uint32_t> io_offset(unsigned index, std::uint32_t port) const;
    std::optional<std::uint32_t> memory_offset(unsigned index, std::uint32_t address) const;

    // Set whenever a write changes what the function decodes (a BAR, the
    // ROM BAR, or the I/O and memory enables of the command register), so
    // that the bus's map from ports and addresses to functions is made
    // again before it is next used. Null: nobody keeps a map.
    bool* decoding_changed = nullptr;

private:
    void note_decoding_change() const {
        if (decoding_changed != nullptr) *decoding_changed = true;
    }

    std::uint32_t read_dword(std::uint8_t reg) const;
    void write_dword(std::uint8_t reg, std::uint32_t value, unsigned byte_enables);
};

// The register value a BAR reads as.
std::uint32_t bar_value(const Bar& bar);
std::uint32_t rom_value(const Bar& rom);

}  // namespace machine::sim
