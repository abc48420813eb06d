#pragma once
// Replacing a file without ever losing it: the new content goes to a
// temporary file beside the old one, the old one may be kept as the one
// backup generation, and a rename puts the new one into place.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "posix/file_descriptor.h"
#include "posix/result.h"

namespace posix {

// The name that replacing `name` really changes: a symbolic link is followed
// to its target (so the link stays a link), a name that does not exist yet
// is itself. A directory, a device, a FIFO or a socket is refused.
Result<std::filesystem::path> resolve_replace_target(const std::filesystem::path& name);

struct TemporaryFile {
    FileDescriptor fd;
    std::filesystem::path path;
};

// A new file, created with O_EXCL in the directory of `target` (so that the
// rename into place never crosses file systems), named "<name>.XXXXXX".
Result<TemporaryFile> create_temporary_beside(const std::filesystem::path& target);

// The target name whose temporary name (as create_temporary_beside gives
// it) `name` is, or nothing when it is none: what a run killed before its
// rename leaves behind is known by it. Bare file names both.
std::optional<std::string_view> temporary_name_target(std::string_view name);

// The same with names of the caller's scheme: `name_for(attempt)` gives the
// next name to try (a bare file name), or nothing when the scheme has run
// out. Names that exist are skipped.
using TemporaryNames = std::function<std::optional<std::string>(unsigned attempt)>;
Result<TemporaryFile> create_temporary_beside(const std::filesystem::path& target, const TemporaryNames& name_for);

// The backup name of a file: its extension replaced by `extension`, or
// `extension` appended when it has none.
std::filesystem::path backup_name(const std::filesystem::path& file, std::string_view extension = ".BAK");

// Keeps one backup generation: an older backup is deleted, then the file is
// renamed to its backup name. Fails, leaving an older backup alone, when the
// file does not exist.
Result<> backup_file(const std::filesystem::path& file, std::string_view extension = ".BAK");

enum class ReplaceStep { resolve, create_temporary, write, backup, rename };
enum class Backup { none, keep_one };

struct ReplaceFailure {
    ReplaceStep step;
    std::string message;
    // The temporary file left behind when the failure came after it was
    // complete (the backup or the rename failed); empty otherwise.
    std::filesystem::path temporary;
};

// Writes `content` as the new `name`: resolve, temporary beside, every byte
// written and closed, (backup of the old file, when there is one), rename.
// Nothing when all went well, else which step failed and why. Before the
// backup step the old file is untouched and the temporary file removed.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& name, std::string_view content,
                                           Backup backup = Backup::none, mode_t mode = 0666);

}  // namespace posix
