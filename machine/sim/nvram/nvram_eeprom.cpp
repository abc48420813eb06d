#include "machine/sim/nvram/nvram_eeprom.h"

namespace machine::sim {

std::uint8_t SerialEeprom::read(std::uint32_t address, std::uint64_t now) {
    if (in_write_cycle(now)) return 0xFF;
    return file_->data()[address % size()];
}

void SerialEeprom::write(std::uint32_t address, std::uint8_t value, std::uint64_t now) {
    if (in_write_cycle(now) || write_protected_) return;
    // The outcome is fixed once the part has the byte, so the file takes it
    // now; reads see it only after the write cycle anyway.
    file_->data()[address % size()] = value;
    write_cycle_end_ = now + eeprom_write_busy_ns + eeprom_write_cycle_ns;
}

}  // namespace machine::sim
