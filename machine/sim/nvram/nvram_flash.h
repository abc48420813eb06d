#pragma once
// A page-write flash part of the AT29C kind. Byte loads into one page must
// follow each other within the load window; when the window passes without
// a load the part programs the whole page, loaded bytes with their values
// and every other byte of the page erased to FFh. While it programs, reads
// give toggling data and loads are ignored.
#include <vector>

#include "machine/sim/nvram/nvram_part.h"

namespace machine::sim {

class PageFlash : public NvramPart {
public:
    PageFlash(std::unique_ptr<NvramFile> file, std::uint32_t page_size, bool write_protected);

    std::uint8_t read(std::uint32_t address, std::uint64_t now) override;
    void write(std::uint32_t address, std::uint8_t value, std::uint64_t now) override;
    std::uint64_t read_busy_ns() const override { return flash_access_busy_ns; }
    std::uint64_t write_busy_ns() const override { return flash_access_busy_ns; }
    std::uint8_t settled(std::uint32_t offset) const override { return file_->data()[offset % size()]; }
    std::uint32_t size() const override { return file_->size(); }

private:
    enum class Phase { idle, loading, programming };

    // Brings the part's state up to virtual time `now`.
    void settle(std::uint64_t now);
    // The file holds what the page will be once programmed.
    void write_page_to_file(std::uint32_t page, const std::uint8_t* bytes);

    std::unique_ptr<NvramFile> file_;
    std::uint32_t page_size_;
    bool write_protected_;
    std::vector<std::uint8_t> array_;   // what reads return when the part is idle
    std::vector<std::uint8_t> buffer_;  // the page being loaded or programmed
    std::uint32_t page_ = 0;
    Phase phase_ = Phase::idle;
    std::uint64_t last_load_ = 0;
    std::uint64_t program_end_ = 0;
    std::uint8_t last_loaded_ = 0xFF;
    bool toggle_ = false;
};

}  // namespace machine::sim
