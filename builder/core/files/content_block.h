#pragma once
// A content block of a fixed size whose bytes read as zero until written.
// It comes from the system as untouched zero pages, so a block with room
// for every address an Intel Hex file can reach costs only the pages a file
// really fills, and is never cleared by a loop. It is a contiguous range,
// so it is handed on as a std::span.
#include <cstddef>
#include <cstdint>

namespace builder::core {

class ContentBlock {
public:
    // `expected_fill`: about how many bytes the caller means to store (a
    // file's size, say). From a few hundred KiB on, the block asks for
    // large pages, which the system fills in one fault each instead of
    // hundreds; for less it keeps small pages, which cost less to fill one.
    explicit ContentBlock(std::size_t size, std::size_t expected_fill = 0);
    ~ContentBlock();
    ContentBlock(ContentBlock&& other) noexcept;
    ContentBlock& operator=(ContentBlock&& other) noexcept;
    ContentBlock(const ContentBlock&) = delete;
    ContentBlock& operator=(const ContentBlock&) = delete;

    std::uint8_t* data() { return bytes_; }
    const std::uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    std::uint8_t* begin() { return bytes_; }
    std::uint8_t* end() { return bytes_ + size_; }
    const std::uint8_t* begin() const { return bytes_; }
    const std::uint8_t* end() const { return bytes_ + size_; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }

private:
    void release();

    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    // A mapping of its own (the large pages' alignment), else from calloc.
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
};

}  // namespace builder::core
