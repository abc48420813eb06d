#pragma once
// Merging the configuration image into an image file that exists: the file
// is read, its bytes 40h-7Fh replaced, a PCI expansion ROM checksum brought
// up to date, and the file rewritten in its own format through a temporary
// file beside it, the previous version kept as its ".BAK".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "builder/core/image/config_image.h"
#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_write_outcome.h"
#include "posix/replace_file.h"
#include "posix/result.h"

namespace builder::core {

inline constexpr std::string_view message_rom_checksum_no_room = "Unable to update checksum due to shortage of memory";
inline constexpr std::string_view message_no_temporary_file = "Unable to create temporary file";
inline constexpr std::string_view message_temporary_write_failed = "Write to Temporary File failed, file not merged";
inline constexpr std::string_view message_backup_failed = "Unable to backup current file";
inline constexpr std::string_view message_rename_failed = "Unable to rename temp filename to Intel Hex filename";
// A merge writes the file back in its own format, so the way out that a
// save offers (binary) is no choice here: the message says what happened.
inline constexpr std::string_view message_merge_too_large_for_hex =
    "Image reaches past 10FFEFh, too far for Intel Hex: file not merged";

// The PCI expansion ROM header as the merge reads it: the signature at 00h,
// the image length in 512-byte units at 02h; the last byte of the image is
// its checksum.
inline constexpr std::uint8_t rom_signature_0 = 0x55;
inline constexpr std::uint8_t rom_signature_1 = 0xAA;
inline constexpr std::uint32_t rom_length_unit = 512;
inline constexpr std::uint32_t rom_length_limit = 0xFF * rom_length_unit;

enum class RomChecksum {
    not_a_rom,  // no signature 55h AAh, or a length byte of 0
    fixed,
    no_room,    // the declared image is longer than the block
};

// For a block that starts with the expansion ROM signature and a non-zero
// length byte (in 512-byte units): makes the declared image's bytes add up
// to 0 through its last byte, and stretches `length` to the whole image.
RomChecksum fix_rom_checksum(std::span<std::uint8_t> block, std::uint32_t& length);

struct MergeDone {
    ImageFormat format;   // what the file was, and is again
    std::uint32_t length; // bytes written
    RomChecksum checksum;
    posix::Replaced replaced;  // what became of the old file
    // Intel Hex: the records merged as they read though they are not
    // sound, and whether the end record came; nothing for binary.
    HexFileFaults faults = {};
};

using MergeOutcome = ImageWriteOutcome<MergeDone>;

// Told what the user should know while the merge goes on.
using MergeNote = std::function<void(std::string_view message)>;

// Reads `chosen` into the block, puts the image in at 40h (a file that
// ends before 80h is stretched to it, the gap as zeros), fixes the ROM
// checksum (a block too small for the declared ROM is noted with
// message_rom_checksum_no_room and the merge goes on), writes a temporary
// file (temporary_image_name) beside the file (beside its target when it is
// a symbolic link), syncs it, keeps the old file as its ".BAK" and renames
// the temporary file to its name. The file is locked for writing from the
// read to the rename, so no other program's save falls in between. Fails
// with the in-use message, the reader's message, message_merge_too_large_for_hex,
// or one of the messages above; in every case the file still holds what it
// held (output failed: the temporary file removed; backup or rename
// failed: the merged file left under the temporary name). A file named
// ".BAK" is merged without a backup of itself. The block holds whatever
// the merge did to it in every case.
//
// `refuse`, when given, looks at what was read before anything is changed:
// a message from it ends the merge with that message, the file untouched.
using MergeRefusal = std::function<std::optional<std::string>(const LoadedImage& loaded)>;
MergeOutcome merge_image_file(const std::filesystem::path& chosen, std::span<std::uint8_t> block,
                              const ConfigImage& image, const MergeNote& note, const MergeRefusal& refuse = {});

}  // namespace builder::core
