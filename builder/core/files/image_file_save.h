#pragma once
// Saving the content as a new image file, with one backup generation of the
// file it replaces.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builder/core/files/image_file_reader.h"
#include "posix/result.h"

namespace builder::core {

inline constexpr std::string_view message_cannot_create_save_file = "Unable to open save filename for write";
inline constexpr std::string_view message_binary_save_failed = "Unable to save Binary File";
inline constexpr std::string_view message_hex_save_failed = "Unable to save Intel Hex File";

// Names of temporary image files, beside the file they are to replace: the
// six X of "TXXXXXX" become two capital letters, a dot and three more, in
// alphabetical order from TAA.AAA; nothing once TZZ.ZZZ has been given.
std::optional<std::string> temporary_image_name(unsigned attempt);

// Writes the whole content in the format to an open file and makes sure the
// system has it: records and end record, or the raw bytes.
posix::Result<> write_image(int fd, ImageFormat format, std::span<const std::uint8_t> content);

// Saves `content` as the file `name` (a symbolic link is followed, so the
// link stays): an existing file becomes its ".BAK" (an older ".BAK" goes),
// then the new file is made and written. Messages:
// message_cannot_create_save_file when it cannot be made (a missing
// directory, or a name that is a directory or a device, which is never
// renamed); message_binary_save_failed or message_hex_save_failed when a
// write fails, after which the unfinished file is removed, so that the
// backup of the old one survives the next attempt; message_too_large_for_hex
// for Intel Hex content past what the format reaches, before anything is
// touched.
posix::Result<> save_image_file(const std::filesystem::path& name, ImageFormat format,
                                std::span<const std::uint8_t> content);

}  // namespace builder::core
