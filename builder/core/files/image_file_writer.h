#pragma once
// The writers of image files: Intel Hex records (32 data bytes a record,
// lower-case digits, CR LF, the end record ":00000001FF") and raw binary.
// They write into an ImageOutput and neither open nor close the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "posix/result.h"

namespace builder::core {

// Collects what the writers produce and hands it on in large writes, so
// that a record is not a system call. After the first failed write every
// later one fails with the same message; the caller ends with finish().
class ImageOutput {
public:
    // Writes reach the open file through posix::write_all.
    explicit ImageOutput(int fd);
    // Everything goes to the end of `sink` instead, for work in memory.
    explicit ImageOutput(std::string& sink);
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    posix::Result<> write(std::string_view bytes);
    // Hands on what is still held; the output is complete only after it.
    posix::Result<> finish();

    // Up to record_room bytes written in place, for the writers' records:
    // room() gives where they go (nothing once a write has failed), and
    // commit() takes the `size` bytes put there as written, false when
    // handing them on failed. status() is the failure so far, if any.
    static constexpr std::size_t record_room = 1024;
    char* room();
    bool commit(std::size_t size);
    posix::Result<> status() const;

private:
    posix::Result<> hand_on();

    int fd_ = -1;
    std::string* sink_ = nullptr;
    // hand_on_size bytes and room for one more piece, used_ of them held;
    // not cleared, since only what was put there is handed on.
    std::unique_ptr<char[]> held_;
    std::size_t used_ = 0;
    std::string error_;
};

inline constexpr std::uint32_t hex_record_bytes = 32;

// Intel Hex addresses are 16 bits; from 64 KiB on, an extended segment
// address record before each 64 KiB block carries the rest. Segment FFFFh
// reaches no further than 10FFEFh, so content longer than this cannot be
// written as Intel Hex.
inline constexpr std::uint32_t hex_content_limit = 0x10FFF0;
inline constexpr std::string_view message_too_large_for_hex =
    "Image too large for Intel Hex: save it as Binary";

// One data record of min(remaining, 32) bytes from `data`, with `address`
// in its address field; `count` gets the number of bytes written.
posix::Result<> write_hex_record(ImageOutput& out, std::uint16_t address, std::uint32_t remaining,
                                 const std::uint8_t* data, std::uint32_t& count);

// Data records for all of `content`, offset 0 first, with an extended
// segment address record wherever the offsets cross a 64 KiB boundary (so
// none in content of 64 KiB or less). Content over hex_content_limit is
// refused before anything is written.
posix::Result<> write_hex_image(ImageOutput& out, std::span<const std::uint8_t> content);

// The end record.
posix::Result<> write_hex_end(ImageOutput& out);

// The content, raw, nothing before or after it.
posix::Result<> write_binary_image(ImageOutput& out, std::span<const std::uint8_t> content);

}  // namespace builder::core
