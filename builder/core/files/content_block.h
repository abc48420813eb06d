#pragma once
// A content block of a fixed size whose bytes read as zero until written.
// It comes from the system as untouched zero pages, so a block with room
// for every address an Intel Hex file can reach costs only the pages a file
// really fills, and is never cleared by a loop. It is a contiguous range,
// so it is handed on as a std::span.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "posix/mapped_file.h"
#include "posix/result.h"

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

    // Makes the block's first bytes the open file's (`st` its status),
    // mapped rather than read: the file's pages are used as they are, with
    // no copy, and a write to them stays in the block. Only a block of a
    // large expected fill has a mapping of its own to map a file over;
    // for others this fails and the block is as it was; where the file
    // cannot be mapped it fails and the bytes it would have taken read as
    // zeros. The block must have room for the file.
    posix::Result<> map_file(int fd, const struct stat& st);
    // For a block the open file was read into instead: file_changed() then
    // tells whether it was written to or changed its size since `st`.
    posix::Result<> watch_file(int fd, const struct stat& st);
    // For a block with a file mapped or watched: nothing while the file is
    // as it was, else why not ("was cut short while it was read"). Anything
    // made of the block's bytes is checked with this before it is trusted.
    std::optional<std::string> file_changed() const;

private:
    void release();

    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    // A mapping of its own (the large pages' alignment), else from calloc.
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    std::optional<posix::MappedFile> file_;
};

}  // namespace builder::core
