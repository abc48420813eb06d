/*
 * Models the header registers of one function. Reads and writes of any width become a dword access
 * with a shift or byte enables, and there BARs and the ROM BAR part from plain bytes: their
 * readings are computed from Bar fields, while plain bytes change only where their writable mask
 * allows. The decoded ranges are worked out afresh from those fields and the command register, and
 * a write that alters them raises the shared decoding flag.
 */
#include "machine/sim/bus/config_space.h"

namespace machine::sim {

namespace {

// The address bits a block of this size leaves no room for: 256 gives 0xFF. This holds only for
// powers of two.
constexpr std::uint32_t low_mask(std::uint64_t size) { return static_cast<std::uint32_t>(size - 1); }

bool is_bar_register(std::uint8_t reg) { return reg >= reg::bar0 && reg < reg::bar0 + 24; }

// Bus mastering and the rest of the command register change nothing about
// which ports and addresses a function answers.
std::uint16_t decode_enables(std::uint16_t command) {
    return command & (command_bit::io_space | command_bit::memory_space);
}

}  // namespace

std::uint32_t bar_value(const Bar& bar) {
    switch (bar.type) {
    case BarType::none:
        return 0;
    case BarType::io:
        // With a size of 32, a write of all ones reads back as 0xFFFFFFE1: the size mask plus the
        // I/O bit.
        return (bar.address & ~low_mask(bar.size) & 0xFFFFFFFCu) | 0x1u;
    case BarType::memory32:
    case BarType::memory64: {
        std::uint32_t v = bar.address & ~low_mask(bar.size) & 0xFFFFFFF0u;
        if (bar.type == BarType::memory64) v |= 0x4u;
        else if (bar.below_1mb) v |= 0x2u;
        if (bar.prefetchable) v |= 0x8u;
        return v;
    }
    // The upper half has no type or size bits, so whatever was written reads back whole.
    case BarType::memory64_high:
        return bar.high_address;
    }
    return 0;
}

std::uint32_t rom_value(const Bar& rom) {
    if (rom.type == BarType::none) return 0;
    return (rom.address & ~low_mask(rom.size) & 0xFFFFF800u) | (rom.enabled ? 1u : 0u);
}

std::uint32_t ConfigSpace::read_dword(std::uint8_t reg) const {
    // Bytes stored at BAR offsets are not seen by reads; the Bar fields alone count.
    if (is_bar_register(reg)) return bar_value(bars[(reg - reg::bar0) / 4]);
    if (reg == reg::expansion_rom) return rom_value(rom);
    if (reg >= header_bytes) return 0;
    return std::uint32_t{bytes[reg]} | std::uint32_t{bytes[reg + 1]} << 8 | std::uint32_t{bytes[reg + 2]} << 16 |
           std::uint32_t{bytes[reg + 3]} << 24;
}

std::uint32_t ConfigSpace::read(std::uint8_t reg, unsigned width) const {
    const std::uint8_t base = static_cast<std::uint8_t>(reg & ~3u);
    const std::uint32_t dword = read_dword(base);
    const unsigned shift = (reg & 3u) * 8;
    if (width >= 4) return dword;
    const std::uint32_t mask = width == 2 ? 0xFFFFu : 0xFFu;
    return (dword >> shift) & mask;
}

// A word 0xABCD written at 0x06 becomes dword 0x04 with value 0xABCD0000 and enables 0xC, so the
// command word below it stays untouched.
void ConfigSpace::write(std::uint8_t reg, unsigned width, std::uint32_t value) {
    const std::uint8_t base = static_cast<std::uint8_t>(reg & ~3u);
    const unsigned lane = reg & 3u;
    const unsigned enables = (width >= 4 ? 0xFu : width == 2 ? 0x3u : 0x1u) << lane;
    write_dword(base, value << (lane * 8), enables);
}

void ConfigSpace::write_dword(std::uint8_t reg, std::uint32_t value, unsigned byte_enables) {
    if (is_bar_register(reg) || reg == reg::expansion_rom) {
        // Starting from the current reading lets a byte write keep the other three bytes, and the
        // ROM enable bit with them.
        std::uint32_t merged = read_dword(reg);
        for (unsigned i = 0; i < 4; ++i) {
            if (byte_enables & (1u << i)) {
                merged = (merged & ~(0xFFu << (8 * i))) | (value & (0xFFu << (8 * i)));
            }
        }
        Bar& bar = reg == reg::expansion_rom ? rom : bars[(reg - reg::bar0) / 4];
        if (bar.type == BarType::none) return;
        const std::uint32_t before = read_dword(reg);
        if (bar.type == BarType::memory64_high) {
            bar.high_address = merged;
        } else {
            // Sizing needs no state of its own: all ones leaves just the size mask as the address,
            // until the caller writes the old address back.
            bar.address = merged & ~low_mask(bar.size);
            if (reg == reg::expansion_rom) bar.enabled = (merged & 1u) != 0;
        }
        // Readings are compared, not raw values, so writing the same address again, or only fixed
        // bits, forces no new map.
        if (read_dword(reg) != before) note_decoding_change();
        return;
    }
    if (reg >= header_bytes) return;
    const std::uint16_t old_command = command();
    for (unsigned i = 0; i < 4; ++i) {
        if (!(byte_enables & (1u << i))) continue;
        const auto b = static_cast<std::uint8_t>(value >> (8 * i));
        std::uint8_t& cell = bytes[reg + i];
        const std::uint8_t w = writable[reg + i];
        // With cell 0xF0, mask 0x0F and a written 0xAA, the cell becomes 0xFA.
        cell = static_cast<std::uint8_t>((cell & ~w) | (b & w));
    }
    if (decode_enables(old_command) != decode_enables(command())) note_decoding_change();
}

std::uint16_t ConfigSpace::command() const { return static_cast<std::uint16_t>(read(reg::command, 2)); }

void ConfigSpace::set_command(std::uint16_t value) {
    // The comparison has to come before the bytes are stored, as command() reads them. The
    // writable mask is not consulted here.
    if (decode_enables(value) != decode_enables(command())) note_decoding_change();
    bytes[reg::command] = static_cast<std::uint8_t>(value);
    bytes[reg::command + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t ConfigSpace::class_code() const {
    return std::uint32_t{bytes[reg::base_class]} << 16 | std::uint32_t{bytes[reg::subclass]} << 8 |
           bytes[reg::prog_if];
}

// Sets up a register directly: the old mask does not hold the value back, and no decoding change
// is noted.
void ConfigSpace::set_byte(std::uint8_t reg, std::uint8_t value, std::uint8_t writable_bits) {
    bytes[reg] = value;
    writable[reg] = writable_bits;
}

void ConfigSpace::set_word(std::uint8_t reg, std::uint16_t value, std::uint16_t writable_bits) {
    set_byte(reg, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(writable_bits));
    set_byte(static_cast<std::uint8_t>(reg + 1), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(writable_bits >> 8));
}

// Takes no mask, so set_word's default makes all four bytes read-only.
void ConfigSpace::set_dword(std::uint8_t reg, std::uint32_t value) {
    set_word(reg, static_cast<std::uint16_t>(value));
    set_word(static_cast<std::uint8_t>(reg + 2), static_cast<std::uint16_t>(value >> 16));
}

std::optional<DecodedRange> ConfigSpace::io_range(unsigned index) const {
    const Bar& bar = bars[index];
    // Address 0 counts as unassigned, so such a BAR decodes nothing even with I/O space enabled.
    if (bar.type != BarType::io || bar.address == 0 || !(command() & command_bit::io_space)) return std::nullopt;
    const std::uint64_t base = bar.address & ~low_mask(bar.size);
    return DecodedRange{base, base + bar.size};
}

std::optional<DecodedRange> ConfigSpace::memory_range(unsigned index) const {
    const Bar& bar = bars[index];
    if ((bar.type != BarType::memory32 && bar.type != BarType::memory64) || bar.address == 0 ||
        !(command() & command_bit::memory_space)) {
        return std::nullopt;
    }
    // The upper half lives in the next slot, so a memory64 BAR can't be the last one. If it is not
    // zero, the block lies above 4 GB, beyond any 32-bit address.
    if (bar.type == BarType::memory64 && bars[index + 1].high_address != 0) return std::nullopt;
    const std::uint64_t base = bar.address & ~low_mask(bar.size);
    // The sum is 64 bits wide: a 4 KB block at 0xFFFFF000 ends at 0x100000000 instead of wrapping
    // to 0.
    return DecodedRange{base, base + bar.size};
}

namespace {

// Offset 0 is a valid hit, so callers must test for a value, not for nonzero. Port 0xD010 in a
// block from 0xD000 gives 0x10.
std::optional<std::uint32_t> offset_in(const std::optional<DecodedRange>& range, std::uint32_t at) {
    if (!range || at < range->first || at >= range->end) return std::nullopt;
    return static_cast<std::uint32_t>(at - range->first);
}

}  // namespace

std::optional<std::uint32_t> ConfigSpace::io_offset(unsigned index, std::uint32_t port) const {
    return offset_in(io_range(index), port);
}

std::optional<std::uint32_t> ConfigSpace::memory_offset(unsigned index, std::uint32_t address) const {
    return offset_in(memory_range(index), address);
}

}  // namespace machine::sim
