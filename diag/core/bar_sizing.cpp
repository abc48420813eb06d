#include "diag/core/bar_sizing.h"

#include "diag/core/board.h"

namespace diag::core {

namespace {

// Sizing turns off the device's I/O and memory decode (and bus mastering)
// so that the all-ones address never decodes; these are the bits it keeps.
constexpr std::uint16_t command_bits_kept_while_sizing = 0x1100;

}  // namespace

std::uint32_t BarSizing::size() const {
    // The type bits below the address never count: two for I/O, four for
    // memory.
    const std::uint32_t address_bits = sizing & (io_space() ? ~std::uint32_t{0x3} : ~std::uint32_t{0xF});
    if (address_bits == 0) return 0;
    // The lowest address bit that took a one gives the size; high bits
    // that stayed 0 (an I/O register decoding only 16 bits) change nothing.
    return address_bits & (~address_bits + 1);
}

BarSizing size_base_address(machine::Machine& m, PciAddress at, std::uint8_t offset) {
    const std::uint16_t command = read_config_word(m, at, command_register);
    write_config_word(m, at, command_register, command & command_bits_kept_while_sizing);
    BarSizing result;
    result.value = read_config_dword(m, at, offset);
    write_config_dword(m, at, offset, 0xFFFFFFFF);
    result.sizing = read_config_dword(m, at, offset);
    write_config_dword(m, at, offset, result.value);
    write_config_word(m, at, command_register, command);
    return result;
}

}  // namespace diag::core
