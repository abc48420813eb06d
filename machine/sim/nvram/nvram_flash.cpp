/*
 * Models a paged flash part whose phases advance only when read or write calls settle with the
 * current time. Loaded bytes gather in a one-page buffer that replaces the whole page of array_
 * once programming ends. Reads come from array_, while the file already takes the buffer at each
 * load.
 */
#include "machine/sim/nvram/nvram_flash.h"

#include <algorithm>

namespace machine::sim {

PageFlash::PageFlash(std::unique_ptr<NvramFile> file, std::uint32_t page_size, bool write_protected)
    : file_(std::move(file)),
      page_size_(page_size),
      write_protected_(write_protected),
      array_(file_->data(), file_->data() + file_->size()),
      buffer_(page_size, 0xFF) {}

void PageFlash::settle(std::uint64_t now) {
    // Both tests run in one call, so a late call can go from loading straight to idle. The end
    // counts from the last load, so it does not depend on when settle runs.
    if (phase_ == Phase::loading && now >= last_load_ + flash_load_window_ns) {
        phase_ = Phase::programming;
        program_end_ = last_load_ + flash_load_window_ns + flash_program_ns;
    }
    if (phase_ == Phase::programming && now >= program_end_) {
        std::copy(buffer_.begin(), buffer_.end(), array_.begin() + page_ * page_size_);
        phase_ = Phase::idle;
    }
}

void PageFlash::write_page_to_file(std::uint32_t page, const std::uint8_t* bytes) {
    std::copy(bytes, bytes + page_size_, file_->data() + page * page_size_);
}

std::uint8_t PageFlash::read(std::uint32_t address, std::uint64_t now) {
    settle(now);
    if (phase_ == Phase::programming) {
        // Data polling: bit 7 the complement of the last byte loaded, bit 6
        // toggling from one read to the next.
        toggle_ = !toggle_;
        // After 35h is loaded, polls alternate between 80h and C0h.
        const auto polled = static_cast<std::uint8_t>((~last_loaded_ & 0x80) | (toggle_ ? 0x40 : 0x00));
        return polled;
    }
    return array_[address % size()];
}

void PageFlash::write(std::uint32_t address, std::uint8_t value, std::uint64_t now) {
    settle(now);
    if (phase_ == Phase::programming || write_protected_) return;
    address %= size();
    const std::uint32_t page = address / page_size_;
    if (phase_ == Phase::idle) {
        // Bytes not loaded are programmed as FFh, not kept from the old page.
        std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0xFF});
        page_ = page;
        phase_ = Phase::loading;
    } else if (page != page_) {
        // The page programmed is the one the last load names; the page
        // named before keeps what it had.
        write_page_to_file(page_, array_.data() + page_ * page_size_);
        page_ = page;
    }
    buffer_[address % page_size_] = value;
    last_load_ = now;
    last_loaded_ = value;
    write_page_to_file(page_, buffer_.data());
}

}  // namespace machine::sim
