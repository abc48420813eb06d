#pragma once
// Image files as the command line meets them: read whole into a content
// block with messages that name the file, and the format an output file
// is written in.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "builder/core/files/content_block.h"
#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_file_save.h"
#include "builder/core/image/config_image.h"
#include "builder/core/image/nvram_content.h"
#include "posix/file_lock.h"
#include "posix/replace_file.h"
#include "posix/result.h"

namespace t720x {

// The content block a file is read into: promkit's on the default PC.
inline constexpr std::uint32_t content_capacity = builder::core::default_content_capacity;

struct ImageFile {
    builder::core::ImageFormat format;
    builder::core::ContentBlock block;  // content_capacity bytes
    std::uint32_t length = 0;

    builder::core::ConfigImage image() const;
};

// Whether `path` is there and a regular file, said with a message that
// names it: what the reader's own message would say only as "cannot open".
posix::Result<> check_image_path(const std::filesystem::path& path);

// The file read by promkit's reader and refused when unsound; the message names the file and says
// what is wrong (missing, not a regular file, too large for the block).
// `may_map`: a large binary file is mapped rather than read
// (load_image_file_mapped), for a caller that checks what it makes of the
// bytes with the block's file_changed() before it trusts it.
posix::Result<ImageFile> read_image_file(const std::filesystem::path& path, bool may_map = false);

// The same for a file that must hold the configuration image.
posix::Result<ImageFile> read_image_file_with_image(const std::filesystem::path& path);

// The format to write `path` in: `option` ("hex" or "binary") when given,
// else the name's extension (.hex or .bin, in any case).
posix::Result<builder::core::ImageFormat> output_format(const std::filesystem::path& path,
                                                        const std::string& option);

// "Intel Hex" or "binary", and the names JSON gives them.
const char* format_name(builder::core::ImageFormat format);
const char* format_key(builder::core::ImageFormat format);

// What became of the old file once a save or merge has replaced it: "; the
// previous file is now BACKUP" (the backup beside the file really replaced,
// what a symbolic link points to), or why no backup was kept. Nothing for
// a file that did not exist.
std::string backup_note(const posix::Replaced& replaced);

// The lock for writing `path`, taken before a read-modify-write reads it;
// the message names the file ("PATH: in use by another program").
posix::Result<posix::FileLock> lock_image_path(const std::filesystem::path& path);

// The line that says a file was written: "PATH: WHAT (FORMAT, N bytes[,
// NOTE])", then the backup note.
std::string written_line(const std::filesystem::path& path, const std::string& what,
                         builder::core::ImageFormat format, std::uint32_t length, const std::string& note,
                         const posix::Replaced& replaced);

// Saves the block's first `length` bytes as promkit's Save does (an existing
// file kept as its one backup) and says so in the written_line. `held` is
// the lock the caller took before reading what it saves, if it did; `note`
// what else the line should say; `source` the check of where the block's
// bytes came from, asked before the new file takes the name.
posix::Result<std::string> save_image(const std::filesystem::path& path, builder::core::ImageFormat format,
                                      std::span<const std::uint8_t> block, std::uint32_t length,
                                      const std::string& what, const posix::FileLock* held = nullptr,
                                      const std::string& note = {}, const builder::core::SourceCheck& source = {});

}  // namespace t720x
