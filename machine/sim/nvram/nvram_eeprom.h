#pragma once
// A serial EEPROM of the 24Cxx kind. After taking a byte it spends its
// internal write cycle deaf to every command: a byte sent then is lost and
// a read then finds nobody answering (the bus reads FFh).
#include "machine/sim/nvram/nvram_part.h"

namespace machine::sim {

class SerialEeprom : public NvramPart {
public:
    SerialEeprom(std::unique_ptr<NvramFile> file, bool write_protected)
        : file_(std::move(file)), write_protected_(write_protected) {}

    std::uint8_t read(std::uint32_t address, std::uint64_t now) override;
    void write(std::uint32_t address, std::uint8_t value, std::uint64_t now) override;
    std::uint64_t read_busy_ns() const override { return eeprom_read_busy_ns; }
    std::uint64_t write_busy_ns() const override { return eeprom_write_busy_ns; }
    std::uint8_t settled(std::uint32_t offset) const override { return file_->data()[offset % size()]; }
    std::uint32_t size() const override { return file_->size(); }

private:
    bool in_write_cycle(std::uint64_t now) const { return now < write_cycle_end_; }

    std::unique_ptr<NvramFile> file_;
    bool write_protected_;
    std::uint64_t write_cycle_end_ = 0;
};

}  // namespace machine::sim
