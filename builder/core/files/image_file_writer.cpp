#include "builder/core/files/image_file_writer.h"

#include <algorithm>
#include <cstring>

#include "builder/core/files/hex_pairs.h"
#include "builder/core/image/nvram_content.h"
#include "posix/whole_io.h"

namespace builder::core {

// Whatever Intel Hex content is written, promkit on the default PC and
// t720x read it back whole.
static_assert(default_content_capacity >= hex_content_limit);

namespace {

// Held output is handed on in pieces of about this size.
constexpr std::size_t hand_on_size = 64 * 1024;

constexpr std::string_view line_end = "\r\n";
constexpr std::string_view end_record = ":00000001FF\r\n";

constexpr std::uint32_t segment_bytes = 0x10000;
constexpr std::uint32_t last_segment = 0xFFFF;

// The longest record written: ":", count, address, type, 32 data bytes,
// checksum, line end.
constexpr std::size_t record_text_max = 1 + 2 * (4 + hex_record_bytes + 1) + 2;
static_assert(record_text_max <= ImageOutput::record_room);

// A record of `data` with the given type at `at`: count, address, type,
// data, checksum, line end; returns the position after it. The checksum
// makes all its bytes add up to 0.
char* put_record(char* at, std::uint16_t address, std::uint8_t type, const std::uint8_t* data, std::uint32_t count) {
    *at++ = ':';
    std::uint32_t sum = count + (address >> 8) + (address & 0xFFu) + type;
    at = encode_hex_pair(static_cast<std::uint8_t>(count), at);
    at = encode_hex_pair(static_cast<std::uint8_t>(address >> 8), at);
    at = encode_hex_pair(static_cast<std::uint8_t>(address), at);
    at = encode_hex_pair(type, at);
    sum += encode_hex_pairs(data, count, at);
    at += 2 * std::size_t{count};
    at = encode_hex_pair(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)), at);
    return std::copy(line_end.begin(), line_end.end(), at);
}

// The record straight into the output's own buffer.
bool put_record(ImageOutput& out, std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                std::uint32_t count) {
    char* const text = out.room();
    if (text == nullptr) return false;
    return out.commit(static_cast<std::size_t>(put_record(text, address, type, data, count) - text));
}

posix::Result<> write_record(ImageOutput& out, std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                             std::uint32_t count) {
    put_record(out, address, type, data, count);
    return out.status();
}

bool put_segment_record(ImageOutput& out, std::uint32_t segment) {
    const std::uint8_t value[] = {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)};
    return put_record(out, 0, 0x02, value, 2);
}

}  // namespace

ImageOutput::ImageOutput(int fd) : fd_(fd), held_(new char[hand_on_size + record_room]) {}

ImageOutput::ImageOutput(std::string& sink) : sink_(&sink), held_(new char[hand_on_size + record_room]) {}

posix::Result<> ImageOutput::hand_on() {
    const std::string_view bytes(held_.get(), used_);
    if (sink_ != nullptr) {
        sink_->append(bytes);
    } else if (auto written = posix::write_all(fd_, bytes); !written) {
        error_ = written.error();
    }
    used_ = 0;
    if (!error_.empty()) return posix::failure(error_);
    return posix::success();
}

char* ImageOutput::room() { return error_.empty() ? held_.get() + used_ : nullptr; }

bool ImageOutput::commit(std::size_t size) {
    used_ += size;
    return used_ < hand_on_size || hand_on().ok();
}

posix::Result<> ImageOutput::status() const {
    if (!error_.empty()) return posix::failure(error_);
    return posix::success();
}

posix::Result<> ImageOutput::write(std::string_view bytes) {
    if (!error_.empty()) return posix::failure(error_);
    // Large pieces go on whole, past the buffer, once what it holds has gone.
    if (bytes.size() > record_room) {
        if (auto handed = hand_on(); !handed) return handed;
        if (sink_ != nullptr) {
            sink_->append(bytes);
        } else if (auto written = posix::write_all(fd_, bytes); !written) {
            error_ = written.error();
            return posix::failure(error_);
        }
        return posix::success();
    }
    std::memcpy(held_.get() + used_, bytes.data(), bytes.size());
    commit(bytes.size());
    return status();
}

posix::Result<> ImageOutput::finish() {
    if (!error_.empty()) return posix::failure(error_);
    return hand_on();
}

posix::Result<> write_hex_record(ImageOutput& out, std::uint16_t address, std::uint32_t remaining,
                                 const std::uint8_t* data, std::uint32_t& count) {
    count = std::min(remaining, hex_record_bytes);
    return write_record(out, address, 0x00, data, count);
}

// Deliberately unlike the DOS version, which wrote data records alone with
// the low 16 bits of each offset: content past 64 KiB came out at address 0
// again and, read back, overwrote the first 64 KiB. A segment record before
// each further 64 KiB keeps every byte at its own address. Up to 64 KiB the
// file is byte for byte what the DOS version wrote.
posix::Result<> write_hex_image(ImageOutput& out, std::span<const std::uint8_t> content) {
    if (content.size() > hex_content_limit) return posix::failure(std::string(message_too_large_for_hex));
    const auto length = static_cast<std::uint32_t>(content.size());
    std::uint32_t segment = 0;
    for (std::uint32_t offset = 0; offset < length;) {
        if (offset % segment_bytes == 0 && offset != 0) {
            // The highest segment starts 16 bytes short of its block, so
            // there the addresses run from 10h.
            segment = std::min(offset >> 4, last_segment);
            if (!put_segment_record(out, segment)) break;
        }
        const std::uint32_t count = std::min(length - offset, hex_record_bytes);
        const auto address = static_cast<std::uint16_t>(offset - segment * 16);
        if (!put_record(out, address, 0x00, content.data() + offset, count)) break;
        offset += count;
    }
    return out.status();
}

posix::Result<> write_hex_end(ImageOutput& out) { return out.write(end_record); }

posix::Result<> write_binary_image(ImageOutput& out, std::span<const std::uint8_t> content) {
    return out.write(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

}  // namespace builder::core
