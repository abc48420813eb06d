/*
 * Runs the data and control registers on virtual time: a command sets a busy deadline, and nothing
 * fires when it passes. Each register access therefore settles first, which moves the byte of a
 * finished read into the data latch.
 */
#include "machine/sim/nvram/nvram_interface.h"

namespace machine::sim {

void NvramInterface::settle(std::uint64_t now) {
    if (read_pending_ && !busy(now)) {
        data_ = read_result_;
        read_pending_ = false;
    }
}

void NvramInterface::write_control(std::uint8_t value, std::uint64_t now) {
    settle(now);
    if (!(value & 0x80)) return;
    // A command given while a transfer is under way goes nowhere.
    if (busy(now)) return;
    switch ((value >> 5) & 0x3) {
    case 0: next_ = Next::address_low; break;
    case 1: next_ = Next::address_high; break;
    case 2:
        if (part_) {
            part_->write(address_, data_, now);
            busy_until_ = now + part_->write_busy_ns();
        } else {
            busy_until_ = now + eeprom_write_busy_ns;
        }
        break;
    case 3:
        // The byte is fetched now but held back; data_ keeps its old value until the busy time is
        // over.
        read_result_ = part_ ? part_->read(address_, now) : 0xFF;
        read_pending_ = true;
        busy_until_ = now + (part_ ? part_->read_busy_ns() : eeprom_read_busy_ns);
        break;
    }
}

void NvramInterface::write_data(std::uint8_t value, std::uint64_t now) {
    settle(now);
    switch (next_) {
    case Next::address_low: address_ = static_cast<std::uint16_t>((address_ & 0xFF00) | value); break;
    // Only the upper half changes: with address_ at 0012h, A0h followed by data 01h gives 0112h.
    case Next::address_high: address_ = static_cast<std::uint16_t>((address_ & 0x00FF) | value << 8); break;
    case Next::data: data_ = value; break;
    }
    next_ = Next::data;
}

std::uint8_t NvramInterface::read_data(std::uint64_t now) {
    settle(now);
    return data_;
}

}  // namespace machine::sim
