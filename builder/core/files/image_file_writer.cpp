#include "builder/core/files/image_file_writer.h"

#include <algorithm>

#include "posix/whole_io.h"

namespace builder::core {

namespace {

// Held output is handed on in pieces of about this size.
constexpr std::size_t hand_on_size = 64 * 1024;

constexpr char hex_digits[] = "0123456789abcdef";
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view end_record = ":00000001FF\r\n";

constexpr std::uint32_t segment_bytes = 0x10000;
constexpr std::uint32_t last_segment = 0xFFFF;

char* put_byte(char* at, std::uint32_t value) {
    at[0] = hex_digits[value >> 4 & 0xF];
    at[1] = hex_digits[value & 0xF];
    return at + 2;
}

// A record of `data` with the given type: count, address, type, data,
// checksum, line end. The checksum makes all its bytes add up to 0.
posix::Result<> write_record(ImageOutput& out, std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                             std::uint32_t count) {
    char text[1 + 2 * (4 + hex_record_bytes + 1) + 2];
    char* at = text;
    *at++ = ':';
    std::uint32_t sum = count + (address >> 8) + (address & 0xFFu) + type;
    at = put_byte(at, count);
    at = put_byte(at, address >> 8);
    at = put_byte(at, address & 0xFFu);
    at = put_byte(at, type);
    for (std::uint32_t k = 0; k < count; ++k) {
        sum += data[k];
        at = put_byte(at, data[k]);
    }
    at = put_byte(at, (0x100 - (sum & 0xFF)) & 0xFF);
    at = std::copy(line_end.begin(), line_end.end(), at);
    return out.write(std::string_view(text, static_cast<std::size_t>(at - text)));
}

posix::Result<> write_segment_record(ImageOutput& out, std::uint32_t segment) {
    const std::uint8_t value[] = {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)};
    return write_record(out, 0, 0x02, value, 2);
}

}  // namespace

ImageOutput::ImageOutput(int fd) : fd_(fd) { held_.reserve(hand_on_size + 256); }

ImageOutput::ImageOutput(std::string& sink) : sink_(&sink) { held_.reserve(hand_on_size + 256); }

posix::Result<> ImageOutput::hand_on() {
    if (sink_ != nullptr) {
        sink_->append(held_);
    } else if (auto written = posix::write_all(fd_, held_); !written) {
        error_ = written.error();
    }
    held_.clear();
    if (!error_.empty()) return posix::failure(error_);
    return posix::success();
}

posix::Result<> ImageOutput::write(std::string_view bytes) {
    if (!error_.empty()) return posix::failure(error_);
    held_.append(bytes);
    if (held_.size() >= hand_on_size) return hand_on();
    return posix::success();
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

posix::Result<> write_hex_image(ImageOutput& out, std::span<const std::uint8_t> content) {
    if (content.size() > hex_content_limit) return posix::failure(std::string(message_too_large_for_hex));
    const auto length = static_cast<std::uint32_t>(content.size());
    std::uint32_t segment = 0;
    for (std::uint32_t offset = 0; offset < length;) {
        if (offset % segment_bytes == 0 && offset != 0) {
            // The highest segment starts 16 bytes short of its block, so
            // there the addresses run from 10h.
            segment = std::min(offset >> 4, last_segment);
            if (auto written = write_segment_record(out, segment); !written) return written;
        }
        std::uint32_t count = 0;
        const auto address = static_cast<std::uint16_t>(offset - segment * 16);
        if (auto written = write_hex_record(out, address, length - offset, content.data() + offset, count); !written) {
            return written;
        }
        offset += count;
    }
    return posix::success();
}

posix::Result<> write_hex_end(ImageOutput& out) { return out.write(end_record); }

posix::Result<> write_binary_image(ImageOutput& out, std::span<const std::uint8_t> content) {
    return out.write(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

}  // namespace builder::core
