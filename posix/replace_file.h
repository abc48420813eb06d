#pragma once
// Replacing a file without ever losing it: the new content goes to a
// temporary file beside the old one and reaches the disk; the old one may be
// kept as the one backup generation; a rename puts the new one into place.
// At every instant the name holds the old or the new complete file, and the
// backup name the previous backup or the old file.
#include <sys/types.h>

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
// rename into place never crosses file systems), named ".<name>.XXXXXX.tmp".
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

// The backup name of a file: its extension replaced by ".BAK", or ".BAK"
// appended when it has none.
std::filesystem::path backup_name(const std::filesystem::path& file);

// Whether the file's backup name is its own name: its extension is ".BAK"
// in any case, as a case-blind file system would take it.
bool is_own_backup_name(const std::filesystem::path& file);

enum class ReplaceStep { resolve, create_temporary, write, sync, backup, rename };

// What a failure at the step means, for a message: "cannot write its
// temporary file" and so on.
const char* step_failure_text(ReplaceStep step);

enum class Backup {
    none,
    keep_one,              // the replace fails when the old file cannot be kept
    keep_one_if_possible,  // it goes on without a backup, and says so
};

enum class BackupKept { not_asked, no_old_file, kept, own_backup_name, not_made };

struct ReplaceFailure {
    ReplaceStep step;
    std::string message;
    // The temporary file left behind when the failure came after it was
    // complete (the backup or the rename failed); empty otherwise.
    std::filesystem::path temporary;
};

struct Replaced {
    std::filesystem::path target;       // the file really replaced
    BackupKept backup = BackupKept::not_asked;
    std::filesystem::path backup_path;  // kept: where the old file is now; not_made: where it was to go
    std::string backup_problem;         // not_made: why
};

struct ReplaceOutcome {
    std::optional<ReplaceFailure> failure;
    Replaced done;  // meaningful without a failure
    explicit operator bool() const { return !failure; }
};

// Puts the new content into a file descriptor; fsync and close are done by
// the caller of it.
using ContentWriter = std::function<Result<>(int fd)>;

struct ReplaceOptions {
    Backup backup = Backup::none;
    mode_t mode = 0666;              // for a new file, less the umask
    TemporaryNames temporary_names;  // empty: ".<name>.XXXXXX.tmp"
    // Removes the ".<name>.XXXXXX.tmp" files a killed writer left first:
    // only for a caller that holds the file's lock (posix/file_lock.h).
    bool remove_stale_temporaries = false;
};

// Writes the new `target` (already resolved: see resolve_replace_target):
// the new content goes to a file beside it (unnamed where the file system
// allows, and named from `temporary_names` only once it is complete), is
// synced and closed; the old file is hard-linked (or, where the file system
// has no hard links, copied) to a temporary name and that renamed over its
// backup name; the new file is renamed over the target; the directory is
// synced. A file that is its own backup name is replaced without a backup.
// Before the rename into place the target is untouched; the temporary files
// are removed unless `failure.temporary` names the complete new file.
ReplaceOutcome replace_resolved(const std::filesystem::path& target, const ContentWriter& write,
                                const ReplaceOptions& options);

// Syncs the directory that holds `file`, so that a crash soon after does not
// bring its old names back. Best effort: the names are in place already.
void sync_folder_of(const std::filesystem::path& file);

// The same for `content` at `name`, which is resolved first.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& name, std::string_view content,
                                           Backup backup = Backup::none, mode_t mode = 0666);

}  // namespace posix
