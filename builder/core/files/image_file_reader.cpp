#include "builder/core/files/image_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <memory>

#include "builder/core/files/content_block.h"
#include "builder/core/files/hex_pairs.h"
#include "posix/file_descriptor.h"
#include "posix/whole_io.h"

namespace builder::core {

namespace {

// The white space that separates words: blank, tab, LF, VT, FF, CR.
constexpr std::array<bool, 256> white_space = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
    return table;
}();

bool is_white(char c) { return white_space[static_cast<unsigned char>(c)]; }

// What each character adds as a digit, as a 32-bit value that wraps: the
// digits give 0 to 15, anything else what the rule makes of it.
constexpr std::array<std::uint32_t, 256> digit_values = [] {
    std::array<std::uint32_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const int upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
        table[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(upper <= '9' ? upper - '0' : upper - 55);
    }
    return table;
}();

std::uint32_t digit_at(std::string_view record, std::size_t position) {
    return position < record.size() ? digit_values[static_cast<unsigned char>(record[position])] : 0;
}

std::size_t first_non_white(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_white(text[i])) ++i;
    return i;
}

constexpr std::uint32_t record_data = 0x00;
constexpr std::uint32_t record_end = 0x01;
constexpr std::uint32_t record_segment = 0x02;
constexpr std::uint32_t record_linear = 0x04;

// Enough text per read for the system call to cost nothing beside the parse.
constexpr std::size_t read_piece = 64 * 1024;
// The first read only tells the format, and a binary file is read again
// from its start into the block: a page is enough for it.
constexpr std::size_t first_piece = 4096;

posix::Failure cannot_open() { return posix::failure(std::string(message_cannot_open_image)); }
posix::Failure too_large() { return posix::failure(std::string(message_image_too_large)); }

void clear(std::span<std::uint8_t> block, std::size_t dirty_end) {
    std::fill_n(block.begin(), std::min(dirty_end, block.size()), std::uint8_t{0});
}

}  // namespace

std::uint32_t hex_field(std::string_view record, std::size_t position, int digits) {
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i) value = value * 16 + digit_at(record, position + static_cast<std::size_t>(i));
    return value;
}

void IntelHexReader::check_record(std::string_view record, bool cut, std::uint64_t line) {
    const RecordProblem problem = hex_record_problem(record, cut);
    if (problem.fault == RecordFault::none) return;
    if (faults_.faulty_records++ == 0) {
        faults_.first_line = line;
        faults_.first = problem;
    }
}

bool IntelHexReader::take_record(std::string_view record) {
    // Each field keeps the bits its digits give, whatever the characters.
    const std::uint32_t count = hex_field(record, 1, 2) & 0xFF;
    const std::uint32_t address = hex_field(record, 3, 4) & 0xFFFF;
    const std::uint32_t type = hex_field(record, 7, 2) & 0xFF;
    if (type == record_data) {
        const std::uint64_t start = std::uint64_t{base_} + address;
        const std::uint64_t size = block_.size();
        if (start >= size) {
            failed_ = true;
            return false;
        }
        std::uint8_t* const bytes = block_.data();
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint64_t offset = start + k;
            if (offset >= size) {
                failed_ = true;
                return false;
            }
            const std::size_t at = 9 + 2 * std::size_t{k};
            bytes[offset] = static_cast<std::uint8_t>(digit_at(record, at) * 16 + digit_at(record, at + 1));
            length_ = std::max(length_, static_cast<std::uint32_t>(offset + 1));
        }
    } else if (type == record_end) {
        faults_.end_record = true;
    } else if (type == record_segment) {
        base_ = (hex_field(record, 9, 4) & 0xFFFF) << 4;
    } else if (type == record_linear) {
        base_ = (hex_field(record, 9, 4) & 0xFFFF) << 16;
    }
    // The end record and every other type change nothing: reading goes on.
    return true;
}

std::size_t IntelHexReader::take_sound_data_records(const char* text, std::size_t at, std::size_t end_of_text) {
    // What every record changes, in registers while the run lasts.
    std::uint64_t line = line_;
    std::uint64_t last_line = faults_.last_line;
    std::uint32_t length = length_;
    std::uint8_t* const bytes = block_.data();
    const std::uint64_t size = block_.size();
    // ":", count, address, type and checksum, then the white space after.
    constexpr std::size_t shortest = 12;
    for (;;) {
        const char* const word = text + at;
        const std::size_t room = end_of_text - at;
        if (room < shortest || word[0] != ':') break;
        const std::uint32_t count = hex_pair_value(word + 1);
        const std::uint32_t high = hex_pair_value(word + 3);
        const std::uint32_t low = hex_pair_value(word + 5);
        const std::uint32_t type = hex_pair_value(word + 7);
        // bad_pair lies above every byte, so a bad type pair is no data type.
        if (((count | high | low) & hex_tables::bad_pair) != 0 || type != record_data) break;
        // The record's characters, checksum included; the word must end
        // just after them, inside this text, or its length and its checksum
        // are for the careful way to judge.
        const std::size_t used = shortest - 1 + 2 * std::size_t{count};
        if (room <= used || !is_white(word[used])) break;
        const std::uint32_t checksum = hex_pair_value(word + used - 2);
        const std::uint64_t start = std::uint64_t{base_} + (high << 8 | low);
        const std::uint64_t end = start + count;
        // At or past the end of the block the careful way says how far it
        // got (a record of no data too fails when it starts there).
        if (end > size || start >= size || (checksum & hex_tables::bad_pair) != 0) break;
        // A record that fails now has stored its bytes in place; the
        // careful way stores the same offsets again, each as its rule reads
        // it. The sizes nearly every file holds (ours are of 32 bytes, most
        // other tools' of 16) go with the count known, so the decoding
        // unrolls.
        std::uint8_t* const to = bytes + start;
        const DecodedPairs data = count == 32   ? decode_hex_pairs(word + 9, 32, to)
                                  : count == 16 ? decode_hex_pairs(word + 9, 16, to)
                                                : decode_hex_pairs(word + 9, count, to);
        if (!data.digits || ((count + high + low + data.sum + checksum) & 0xFF) != 0) break;
        if (count != 0 && end > length) length = static_cast<std::uint32_t>(end);
        last_line = line;
        at += used;
        // The next record follows a line end; any other white space is
        // for the careful loop to step over.
        if (text[at] == '\n') {
            ++line;
            ++at;
        } else if (text[at] == '\r' && at + 1 < end_of_text && text[at + 1] == '\n') {
            ++line;
            at += 2;
        } else {
            break;
        }
    }
    line_ = line;
    faults_.last_line = last_line;
    length_ = length;
    return at;
}

bool IntelHexReader::feed(std::string_view text) {
    if (failed_) return false;
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (in_record_) {
        while (i < n && !is_white(p[i])) ++i;
        const std::size_t take = std::min(i, hex_record_limit - carried_size_);
        std::memcpy(carried_ + carried_size_, p, take);
        carried_size_ += take;
        carried_cut_ = carried_cut_ || take < i;
        if (i == n) return true;
        in_record_ = false;
        if (!take_carried()) return false;
    }
    while (i < n) {
        while (i < n && is_white(p[i])) {
            if (p[i] == '\n') ++line_;
            ++i;
        }
        if (i == n) break;
        const std::size_t start = i;
        // Nearly every record is a sound data record, ended by a line end
        // and followed by the next: a run of them is stored at once.
        i = take_sound_data_records(p, start, n);
        if (i != start) continue;
        while (i < n && !is_white(p[i])) ++i;
        const std::size_t size = std::min(i - start, hex_record_limit);
        if (i == n) {
            // The record may go on in the next piece.
            std::memcpy(carried_, p + start, size);
            carried_size_ = size;
            carried_cut_ = size < i - start;
            carried_line_ = line_;
            in_record_ = true;
            return true;
        }
        faults_.last_line = line_;
        check_record(text.substr(start, size), size < i - start, line_);
        if (!take_record(text.substr(start, size))) return false;
    }
    return true;
}

bool IntelHexReader::take_carried() {
    const std::string_view record(carried_, carried_size_);
    faults_.last_line = carried_line_;
    check_record(record, carried_cut_, carried_line_);
    return take_record(record);
}

bool IntelHexReader::finish() {
    if (failed_) return false;
    if (in_record_) {
        in_record_ = false;
        return take_carried();
    }
    return true;
}

posix::Result<LoadedImage> load_image_bytes(std::string_view file, std::span<std::uint8_t> block,
                                            std::size_t dirty_end) {
    clear(block, dirty_end);
    const std::size_t first = first_non_white(file);
    if (first < file.size() && file[first] == ':') {
        IntelHexReader reader(block);
        if (!reader.feed(file) || !reader.finish()) return too_large();
        return LoadedImage{ImageFormat::intel_hex, reader.length(), reader.faults()};
    }
    const std::size_t stored = std::min(file.size(), block.size());
    std::copy_n(file.begin(), stored, block.begin());
    if (file.size() >= block.size()) return too_large();
    return LoadedImage{ImageFormat::binary, static_cast<std::uint32_t>(file.size())};
}

namespace {

// A binary file from this size on is mapped where the caller allows it:
// below it, reading costs next to nothing.
constexpr std::size_t mapped_from = 256 * 1024;

// Both readers: `mappable`, when given, is the block itself, which a large
// binary file may be mapped into.
posix::Result<LoadedImage> load_file(const std::filesystem::path& path, std::span<std::uint8_t> block,
                                     std::size_t dirty_end, std::string* reason, ContentBlock* mappable) {
    clear(block, dirty_end);
    const auto cannot_open_because = [reason](std::string why) {
        if (reason != nullptr) *reason = std::move(why);
        return cannot_open();
    };
    // O_NONBLOCK: a FIFO offered as an image must not hang the program.
    auto opened = posix::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened) {
        // The message names the path, which the caller names already.
        const std::string& message = opened.error();
        const std::string prefix = path.string() + ": ";
        return cannot_open_because(message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message);
    }
    const int fd = opened->get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return cannot_open_because(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return cannot_open_because("not a regular file");

    // Not cleared: only what a read put there is looked at.
    const std::unique_ptr<char[]> buffer(new char[read_piece]);
    IntelHexReader reader(block);
    bool decided = false;
    bool intel_hex = false;
    for (;;) {
        const std::size_t want = decided ? read_piece : first_piece;
        const auto got = posix::read_all(fd, buffer.get(), want);
        if (!got) return cannot_open_because(got.error());
        const std::string_view piece(buffer.get(), *got);
        if (!decided) {
            const std::size_t first = first_non_white(piece);
            if (first < piece.size()) {
                decided = true;
                intel_hex = piece[first] == ':';
                if (!intel_hex) break;
            }
        }
        if (intel_hex && !reader.feed(piece)) return too_large();
        if (*got < want) break;  // the end of the file
    }
    if (mappable != nullptr) {
        // A large binary file is mapped. Any other is read, and watched, so
        // that a change while it is read is told all the same (only a
        // descriptor too many would leave it unwatched).
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (!intel_hex && size >= mapped_from && size < block.size() && mappable->map_file(fd, st)) {
            return LoadedImage{ImageFormat::binary, static_cast<std::uint32_t>(size)};
        }
        (void)mappable->watch_file(fd, st);
    }
    if (intel_hex) {
        if (!reader.finish()) return too_large();
        return LoadedImage{ImageFormat::intel_hex, reader.length(), reader.faults()};
    }
    // Binary (an empty file or one of white space only too): from the top.
    if (::lseek(fd, 0, SEEK_SET) != 0) return cannot_open_because(std::strerror(errno));
    const auto stored = posix::read_all(fd, block.data(), block.size());
    if (!stored) return cannot_open_because(stored.error());
    if (*stored == block.size()) return too_large();
    return LoadedImage{ImageFormat::binary, static_cast<std::uint32_t>(*stored)};
}

}  // namespace

posix::Result<LoadedImage> load_image_file(const std::filesystem::path& path, std::span<std::uint8_t> block,
                                           std::size_t dirty_end, std::string* reason) {
    return load_file(path, block, dirty_end, reason, nullptr);
}

posix::Result<LoadedImage> load_image_file_mapped(const std::filesystem::path& path, ContentBlock& block,
                                                  std::string* reason) {
    return load_file(path, std::span(block.data(), block.size()), 0, reason, &block);
}

std::optional<std::string> unsound_hex_refusal(const LoadedImage& loaded) {
    if (loaded.format != ImageFormat::intel_hex) return std::nullopt;
    const auto refused = hex_file_refusal(loaded.faults);
    if (!refused) return std::nullopt;
    return *refused + "; not a sound Intel Hex file, so nothing is written";
}

}  // namespace builder::core
