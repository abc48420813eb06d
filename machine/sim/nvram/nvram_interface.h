#pragma once
// The chip's nvRAM interface: the data byte (BMCSR byte 2) and the control
// byte (BMCSR byte 3). A control byte with bit 7 set is a command: 80h the
// next data byte is the low address byte, A0h the high one, E0h read the
// addressed byte, C0h write the data byte to it. Reading the control byte
// gives bit 7 while the interface is busy.
#include <cstdint>
#include <memory>

#include "machine/sim/nvram/nvram_part.h"

namespace machine::sim {

class NvramInterface {
public:
    // `part` may be null: a board without nvRAM, where reads give FFh.
    NvramInterface(std::unique_ptr<NvramPart> part, bool stuck_busy)
        : part_(std::move(part)), stuck_busy_(stuck_busy) {}

    void write_control(std::uint8_t value, std::uint64_t now);
    void write_data(std::uint8_t value, std::uint64_t now);
    bool busy(std::uint64_t now) const { return stuck_busy_ || now < busy_until_; }
    std::uint8_t read_data(std::uint64_t now);

    NvramPart* part() { return part_.get(); }
    const NvramPart* part() const { return part_.get(); }

private:
    // A read that has finished by `now` puts its byte into the data latch.
    void settle(std::uint64_t now);

    enum class Next { data, address_low, address_high };

    std::unique_ptr<NvramPart> part_;
    bool stuck_busy_;
    Next next_ = Next::data;
    std::uint16_t address_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t read_result_ = 0;
    bool read_pending_ = false;
    std::uint64_t busy_until_ = 0;
};

}  // namespace machine::sim
