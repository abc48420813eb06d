#pragma once
// Saving the content as a new image file, with one backup generation of the
// file it replaces.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_write_outcome.h"
#include "posix/file_lock.h"
#include "posix/replace_file.h"
#include "posix/result.h"

namespace builder::core {

inline constexpr std::string_view message_cannot_create_save_file = "Unable to open save filename for write";
inline constexpr std::string_view message_binary_save_failed = "Unable to save Binary File";
inline constexpr std::string_view message_hex_save_failed = "Unable to save Intel Hex File";

// Names of temporary image files, beside the file they are to replace: the
// six X of "TXXXXXX" become two capital letters, a dot and three more, in
// alphabetical order from TAA.AAA; nothing once TZZ.ZZZ has been given.
std::optional<std::string> temporary_image_name(unsigned attempt);

// Writes the whole content in the format to an open file: records and end
// record, or the raw bytes.
posix::Result<> write_image(int fd, ImageFormat format, std::span<const std::uint8_t> content);

// The lock for writing an image file, as a failure promkit can show: the
// in-use message when another program holds it, `cannot_lock` (with the
// reason as detail) when it cannot be taken at all.
std::optional<ImageWriteFailure> lock_image_file(const std::filesystem::path& name, posix::FileLock& lock,
                                                 std::string_view cannot_lock);

using SaveOutcome = ImageWriteOutcome<posix::Replaced>;

// Asked once the whole new file is written, before it takes the name:
// nothing when the content is still what its source held (a mapped file
// that no other program has changed, say), else why not, and the save
// then fails with that as its detail and leaves the name as it was.
using SourceCheck = std::function<std::optional<std::string>()>;

// Saves `content` as the file `name` (a symbolic link is followed, so the
// link stays), the whole new file written and synced beside it before it
// takes the name; an existing file becomes its ".BAK" in the same step (an
// older ".BAK" goes), unless the file is itself named ".BAK" or no backup
// can be made there (the outcome says which). Messages:
// message_cannot_create_save_file when nothing can be made beside it (a
// missing directory, or a name that is a directory or a device);
// message_binary_save_failed or message_hex_save_failed when a write, the
// sync or the rename fails; message_too_large_for_hex for Intel Hex content
// past what the format reaches; the in-use message when another program
// writes the file. In every failure the name holds what it held before.
SaveOutcome save_image_file(const std::filesystem::path& name, ImageFormat format,
                            std::span<const std::uint8_t> content, const SourceCheck& source = {});

// The same under a lock the caller took before it read the file.
SaveOutcome save_image_file(const posix::FileLock& held, ImageFormat format, std::span<const std::uint8_t> content,
                            const SourceCheck& source = {});

}  // namespace builder::core
