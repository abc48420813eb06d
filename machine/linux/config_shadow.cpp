#include "machine/linux/config_shadow.h"

namespace machine::linux_hw {

namespace {

constexpr std::uint8_t header_type_register = 0x0E;
constexpr unsigned first_bar = 0x10;

std::uint32_t dword_at(const ConfigHeader& header, unsigned reg) {
    return std::uint32_t{header[reg]} | std::uint32_t{header[reg + 1]} << 8 | std::uint32_t{header[reg + 2]} << 16 |
           std::uint32_t{header[reg + 3]} << 24;
}

// The address bits a range of `size` bytes leaves to software: all those
// above the size, in 64 bits.
std::uint64_t address_bits(std::uint64_t size) { return ~(size - 1); }

}  // namespace

ConfigShadow::ConfigShadow(const ConfigHeader& header, const ResourceTable& resources)
    : header_type_(static_cast<std::uint8_t>(header[header_type_register] & 0x7F)) {
    // Base address registers by header layout: six on a device, two on a
    // PCI-to-PCI bridge, one on a CardBus bridge; the ROM register moves.
    const unsigned bars = header_type_ == 0 ? 6 : header_type_ == 1 ? 2 : header_type_ == 2 ? 1 : 0;
    for (unsigned k = 0; k < bars; ++k) {
        const unsigned reg = first_bar + 4 * k;
        AddressRule& rule = rules_[reg / 4];
        if (rule.present) continue;  // the high half of a 64-bit register before it
        const std::uint32_t value = dword_at(header, reg);
        const KernelResource& r = resources[k];
        rule = {true, 0, value, value};
        if ((value & 1u) != 0) {
            if (r.io() && r.size() != 0) {
                rule.writable = static_cast<std::uint32_t>(address_bits(r.size())) & 0xFFFFFFFCu;
                rule.fixed = 0x1;
            }
            continue;
        }
        if (!r.memory() || r.size() == 0) continue;
        rule.writable = static_cast<std::uint32_t>(address_bits(r.size())) & 0xFFFFFFF0u;
        rule.fixed = value & 0xFu;
        const bool wide = ((value >> 1) & 3u) == 2;
        if (wide && k + 1 < bars) {
            const std::uint32_t high = dword_at(header, reg + 4);
            rules_[reg / 4 + 1] = {true, static_cast<std::uint32_t>(address_bits(r.size()) >> 32), 0, high};
        }
    }
    const unsigned rom = header_type_ == 0 ? 0x30 : header_type_ == 1 ? 0x38 : 0;
    if (rom != 0) {
        const std::uint32_t value = dword_at(header, rom);
        const KernelResource& r = resources[expansion_rom_resource];
        AddressRule& rule = rules_[rom / 4];
        rule = {true, 0, value, value};
        if (r.memory() && r.size() != 0) {
            // Bit 0 turns the ROM's decoding on and off.
            rule.writable = (static_cast<std::uint32_t>(address_bits(r.size())) & 0xFFFFF800u) | 1u;
            rule.fixed = 0;
        }
    }
}

bool ConfigShadow::read_only(std::uint8_t header_type, unsigned reg) {
    if (reg <= 0x03) return true;                // vendor and device ID
    if (reg == 0x06 || reg == 0x07) return true; // status: its bits clear on a write of 1, never set
    if (reg >= 0x08 && reg <= 0x0B) return true; // revision and class code
    if (reg == header_type_register) return true;
    if (reg == 0x34 || reg == 0x3D) return true; // capabilities pointer, interrupt pin
    if (header_type == 0 && reg >= 0x2C && reg <= 0x2F) return true;  // subsystem IDs
    if (header_type == 1 && (reg == 0x1E || reg == 0x1F)) return true; // secondary status
    return false;
}

void ConfigShadow::write(std::uint8_t reg, unsigned width, std::uint32_t value) {
    const unsigned dword = reg / 4u;
    if (reg < 64 && rules_[dword].present) {
        // The lanes written replace theirs; the register then keeps what
        // its size and type leave.
        AddressRule& rule = rules_[dword];
        const unsigned shift = 8 * (reg % 4u);
        const std::uint32_t lanes = (width == 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1u)) << shift;
        const std::uint32_t composed = (rule.now & ~lanes) | ((value << shift) & lanes);
        rule.now = (composed & rule.writable) | (rule.fixed & ~rule.writable);
        for (unsigned i = 0; i < 4; ++i) {
            bytes_[dword * 4 + i] = static_cast<std::uint8_t>(rule.now >> (8 * i));
            written_.set(dword * 4 + i);
        }
        return;
    }
    for (unsigned i = 0; i < width; ++i) {
        const unsigned at = reg + i;
        if (read_only(header_type_, at)) continue;
        bytes_[at] = static_cast<std::uint8_t>(value >> (8 * i));
        written_.set(at);
    }
}

std::uint32_t ConfigShadow::overlay(std::uint8_t reg, unsigned width, std::uint32_t live) const {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned at = reg + i;
        const std::uint32_t byte = written_.test(at) ? bytes_[at] : (live >> (8 * i)) & 0xFFu;
        value |= byte << (8 * i);
    }
    return value;
}

}  // namespace machine::linux_hw
