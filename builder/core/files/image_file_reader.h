#pragma once
// The one reader of image files. A file is Intel Hex when its first
// character after white space is ":", and raw binary from nvRAM address 0
// otherwise; the reader fills the caller's content block and says which it
// read and how many bytes from offset 0 it holds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builder/core/files/hex_record_check.h"
#include "posix/result.h"

namespace builder::core {

// The numbers are the reader results the program has always used
// (0 being a failure).
enum class ImageFormat { intel_hex = 1, binary = 2 };

struct LoadedImage {
    ImageFormat format;
    // Intel Hex: the highest offset stored plus one; binary: the file's size.
    std::uint32_t length;
    // Intel Hex: the records that were loaded as read though they are not
    // sound, and whether the end record came; nothing for binary.
    HexFileFaults faults = {};
};

// Why the command-line tools refuse an Intel Hex file that the reader
// loaded: a faulty record (its line and what is wrong) or no end record,
// then "; not a sound Intel Hex file, so nothing is written". A file not
// what it says would otherwise reach a board or a file with bytes nobody
// wrote. Nothing for a sound file or a binary one.
std::optional<std::string> unsound_hex_refusal(const LoadedImage& loaded);

inline constexpr std::string_view message_cannot_open_image = "Unable to open selected file";
inline constexpr std::string_view message_image_too_large = "Insufficient memory to load file!!!";

// An Intel Hex record is one white-space-delimited word. The longest one a
// file can hold is ":", count, address, type, 255 data bytes and the
// checksum: 521 characters, all of which are read. A longer word is cut
// there and the rest passed over, so that it never turns into a record of
// its own and no line, however long, needs more room than this.
inline constexpr std::size_t hex_record_limit = 1 + 2 + 4 + 2 + 2 * 255 + 2;

// The value of `digits` characters of a record from `position`, digit by
// digit as value * 16 + d, where d is c - '0' up to '9' and c - 55 beyond
// (after a-z became A-Z). Characters are not validated, the arithmetic wraps
// at 32 bits, and a position past the end of the record counts as a "0".
std::uint32_t hex_field(std::string_view record, std::size_t position, int digits);

// Reads Intel Hex text piece by piece, so that neither a file of any size
// nor a record split between two pieces needs more than one record's room.
// Records are stored into the block as they end.
class IntelHexReader {
public:
    // The block is cleared by whoever starts the load, not here.
    explicit IntelHexReader(std::span<std::uint8_t> block) : block_(block) {}

    // False once a record has reached past the block; nothing more is read.
    bool feed(std::string_view text);
    // Takes a record still open at the end of the text.
    bool finish();

    bool failed() const { return failed_; }
    std::uint32_t length() const { return length_; }
    // What the records read so far held that a sound file does not.
    const HexFileFaults& faults() const { return faults_; }

private:
    bool take_record(std::string_view record);
    // Checks a whole record that starts on line `line` before it is taken.
    void check_record(std::string_view record, bool cut, std::uint64_t line);
    // Checks and takes the record carried over from earlier pieces.
    bool take_carried();
    // The sound data records from `at` on, each wholly inside the text
    // before `end_of_text` and ended there by white space, one after the
    // other with a line end between: stored as take_record would store
    // them and found sound as check_record would find them. Returns where
    // the run stopped: at a word for the careful way, or at white space.
    std::size_t take_sound_data_records(const char* text, std::size_t at, std::size_t end_of_text);

    std::span<std::uint8_t> block_;
    // Extended address base, from type 02 (segment) or 04 (linear) records.
    std::uint32_t base_ = 0;
    std::uint32_t length_ = 0;
    bool failed_ = false;
    // A record that the previous piece ended inside: its first characters,
    // at most hex_record_limit of them.
    char carried_[hex_record_limit] = {};
    std::size_t carried_size_ = 0;
    bool in_record_ = false;
    // Whether the carried record was longer than its room, and its line.
    bool carried_cut_ = false;
    std::uint64_t carried_line_ = 1;
    // The line the text read so far ends on.
    std::uint64_t line_ = 1;
    HexFileFaults faults_;
};

// Loads a whole file image held in memory: the block is cleared, then
// filled. Fails with message_image_too_large when a record starts or a data
// byte falls at or past the block's end, or when a binary image holds the
// block's size or more (the block then holds what was stored until then).
// `dirty_end` says how far the block may hold bytes of earlier content:
// the clearing stops there, so a block known to be zero (a fresh
// ContentBlock: 0) is not written twice nor beyond what the file fills.
posix::Result<LoadedImage> load_image_bytes(std::string_view file, std::span<std::uint8_t> block,
                                            std::size_t dirty_end);
inline posix::Result<LoadedImage> load_image_bytes(std::string_view file, std::span<std::uint8_t> block) {
    return load_image_bytes(file, block, block.size());
}

// The same from a file: message_cannot_open_image when it cannot be opened,
// is not a regular file, or cannot be read; `reason`, when given, then gets
// the system's word for it ("Input/output error", "not a regular file"),
// for a caller that can show more than the message. The file is closed on
// every path.
posix::Result<LoadedImage> load_image_file(const std::filesystem::path& path, std::span<std::uint8_t> block,
                                           std::size_t dirty_end, std::string* reason = nullptr);
inline posix::Result<LoadedImage> load_image_file(const std::filesystem::path& path, std::span<std::uint8_t> block) {
    return load_image_file(path, block, block.size());
}

// The same into a fresh ContentBlock, whose bytes are all zero, where a
// large binary file is mapped rather than read (ContentBlock::map_file),
// which spares the copy and the fresh memory it would take; anything made
// of the bytes is then checked with the block's file_changed() before it
// is trusted. Other files, and a file that cannot be mapped, are read, and
// watched for the same check.
class ContentBlock;
posix::Result<LoadedImage> load_image_file_mapped(const std::filesystem::path& path, ContentBlock& block,
                                                  std::string* reason = nullptr);

}  // namespace builder::core
