#pragma once
// The nvRAM transfer as the image builder makes it, through the chip's
// nvRAM data and control bytes only: used by the tests and the benchmark
// to drive the simulated chip the way the program will.
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/machine.h"

namespace machine::sim::testing {

// Byte access to the operation registers, in I/O or in memory space.
struct OperationRegisters {
    Machine& m;
    std::uint32_t base;
    bool memory = false;

    std::uint8_t read(std::uint32_t offset) const {
        return memory ? m.peek8(base + offset) : m.in8(static_cast<std::uint16_t>(base + offset));
    }
    void write(std::uint32_t offset, std::uint8_t value) const {
        if (memory) m.poke8(base + offset, value);
        else m.out8(static_cast<std::uint16_t>(base + offset), value);
    }
};

inline constexpr std::uint32_t nvram_data = 0x3E;
inline constexpr std::uint32_t nvram_control = 0x3F;

// Gives up between one and two seconds after the start, by the clock.
inline bool wait_nvram_ready(const OperationRegisters& regs) {
    const std::uint32_t start = regs.m.clock_seconds();
    for (;;) {
        if (!(regs.read(nvram_control) & 0x80)) return true;
        if (regs.m.clock_seconds() > start + 1) return false;
    }
}

inline void set_nvram_address(const OperationRegisters& regs, std::uint16_t address) {
    regs.write(nvram_control, 0x80);
    regs.write(nvram_data, static_cast<std::uint8_t>(address));
    regs.write(nvram_control, 0xA0);
    regs.write(nvram_data, static_cast<std::uint8_t>(address >> 8));
}

inline bool read_nvram_byte(const OperationRegisters& regs, std::uint16_t address, std::uint8_t& value) {
    if (!wait_nvram_ready(regs)) return false;
    set_nvram_address(regs, address);
    regs.write(nvram_control, 0xE0);
    if (!wait_nvram_ready(regs)) return false;
    value = regs.read(nvram_data);
    return true;
}

inline bool read_nvram(const OperationRegisters& regs, std::uint32_t count, std::vector<std::uint8_t>& out) {
    out.assign(count, 0);
    for (std::uint32_t a = 0; a < count; ++a) {
        if (!read_nvram_byte(regs, static_cast<std::uint16_t>(a), out[a])) return false;
    }
    return true;
}

// One burst: a page of a flash part or one byte of an EEPROM, interrupts
// disabled throughout; the EEPROM gets its 5 ms pause, a flash part 50 ms.
inline bool write_nvram_burst(const OperationRegisters& regs, std::uint16_t start, const std::uint8_t* bytes,
                              std::uint32_t count, bool eeprom) {
    bool ok = true;
    regs.m.disable_interrupts();
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        set_nvram_address(regs, static_cast<std::uint16_t>(start + i));
        if (eeprom) {
            regs.write(nvram_control, 0xE0);
            if (!wait_nvram_ready(regs)) {
                ok = false;
                break;
            }
        }
        regs.write(nvram_data, bytes[i]);
        regs.write(nvram_control, 0xC0);
        ok = wait_nvram_ready(regs);
        if (eeprom) regs.m.delay_ms(5);
    }
    regs.m.enable_interrupts();
    if (!eeprom) regs.m.delay_ms(50);
    return ok;
}

inline bool write_nvram(const OperationRegisters& regs, const std::vector<std::uint8_t>& bytes, std::uint32_t page,
                        bool eeprom) {
    bool ok = true;
    for (std::uint32_t a = 0; ok && a < bytes.size(); a += page) {
        ok = write_nvram_burst(regs, static_cast<std::uint16_t>(a), bytes.data() + a, page, eeprom);
    }
    regs.m.delay_ms(50);
    return ok;
}

}  // namespace machine::sim::testing
