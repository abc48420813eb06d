#include "posix/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "posix/seam.h"
#include "posix/whole_io.h"

namespace posix {

namespace {

namespace fs = std::filesystem;

// A link chain longer than this is taken for a loop, as the system does.
constexpr int max_link_hops = 40;

// The old file is copied for its backup only where hard links are missing;
// an image file is never near this.
constexpr std::size_t max_copied_backup = std::size_t{64} << 20;

constexpr char name_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_letters = 6;
constexpr std::string_view temporary_suffix = ".tmp";

// ".NAME.XXXXXX.tmp": hidden, and plainly the temporary file of NAME.
TemporaryNames random_names(const fs::path& target) {
    // Seeded from the system's generator (arc4random), not std::random_device,
    // whose set-up asks the processor what it has, a trap to the host in a
    // virtual machine, at every save.
    auto random = std::make_shared<std::minstd_rand>(::arc4random());
    const std::string base = "." + target.filename().string() + ".";
    return [random, base](unsigned attempt) -> std::optional<std::string> {
        if (attempt >= 100) return std::nullopt;
        std::string name = base;
        for (std::size_t i = 0; i < random_letters; ++i) name += name_letters[(*random)() % (sizeof name_letters - 1)];
        return name + std::string(temporary_suffix);
    };
}

// `base` is ".NAME." of the file the temporary names are for.
bool is_random_name_of(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + random_letters + temporary_suffix.size()) return false;
    if (!name.starts_with(base) || !name.ends_with(temporary_suffix)) return false;
    return name.substr(base.size(), random_letters).find_first_not_of(name_letters) == std::string_view::npos;
}

// Temporary files of `target` that a killed writer left: with the file's
// lock held no other writer has one, so each of them is stale. Every save
// looks through the whole folder, so a name is only compared where it
// lies: a folder of a thousand image files costs a thousand comparisons,
// not a thousand paths made.
void remove_stale_temporaries(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string base = "." + target.filename().string() + ".";
    DIR* const dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_random_name_of(entry->d_name, base)) continue;
        const fs::path path = folder / entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) seam().unlink(path.c_str());
    }
    ::closedir(dir);
}

fs::path beside(const fs::path& target, const std::string& name) {
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(name) : folder / name;
}

Result<> sync_and_close(FileDescriptor& fd) {
    if (seam().fsync(fd.get()) != 0) {
        const int error = errno;
        (void)fd.close();
        return failure(std::strerror(error));
    }
    return fd.close();
}

// A second name for the old file's bytes, beside it: a hard link where the
// file system has them, a synced copy where it has not.
Result<fs::path> second_name_of(const fs::path& old_file, const TemporaryNames& names) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::optional<std::string> name = names(attempt);
        if (!name) return failure(old_file.string() + ": no free temporary name beside it");
        const fs::path path = beside(old_file, *name);
        if (seam().link(old_file.c_str(), path.c_str()) == 0) return path;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return failure(system_message(old_file, errno));
        break;
    }
    auto bytes = read_regular_file(old_file, max_copied_backup);
    if (!bytes) return failure(bytes.error());
    auto copy = create_temporary_beside(old_file, names);
    if (!copy) return failure(copy.error());
    struct stat st {};
    if (::stat(old_file.c_str(), &st) == 0) ::fchmod(copy->fd.get(), st.st_mode & 07777);
    auto written = write_all(copy->fd.get(), *bytes);
    if (written) written = sync_and_close(copy->fd);
    if (!written) {
        seam().unlink(copy->path.c_str());
        return failure(copy->path.string() + ": " + written.error());
    }
    return copy->path;
}

// The old file as the one backup generation: its second name renamed over
// the backup name, which replaces an older backup in the same step.
Result<fs::path> keep_backup(const fs::path& target, const TemporaryNames& names) {
    const fs::path backup = backup_name(target);
    struct stat st {};
    // Only a file of ours is replaced; a directory or a device of that name
    // stays, and the backup cannot be made.
    if (::lstat(backup.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        return failure(not_a_regular_file_message(backup, st.st_mode));
    }
    auto second = second_name_of(target, names);
    if (!second) return failure(second.error());
    if (seam().rename(second->c_str(), backup.c_str()) != 0) {
        const int error = errno;
        seam().unlink(second->c_str());
        return failure(system_message(backup, error));
    }
    return backup;
}

// The complete new file: still unnamed (its descriptor open), or under its
// temporary name (closed).
struct NewFile {
    FileDescriptor unnamed;
    fs::path path;
    std::optional<ReplaceFailure> failed;
};

NewFile failed_new_file(ReplaceStep step, std::string message) {
    NewFile f;
    f.failed = ReplaceFailure{step, std::move(message), {}};
    return f;
}

// A temporary name beside the target for the unnamed file `fd`.
Result<fs::path> link_unnamed(int fd, const fs::path& target, const TemporaryNames& names) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0;; ++attempt) {
        const std::optional<std::string> name = names(attempt);
        if (!name) return failure(target.string() + ": no free temporary name beside it");
        const fs::path path = beside(target, *name);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return path;
        if (errno == EEXIST) continue;
        // Without /proc, a privileged program can still name the file.
        if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return path;
        if (errno == EEXIST) continue;
        return failure(system_message(path, errno));
    }
}

NewFile write_new_file(const fs::path& target, const ContentWriter& write, mode_t mode, const TemporaryNames& names,
                       bool unnamed_first);

// Gives an unnamed new file its temporary name, the last step before the
// rename, so that a kill leaves a stray temporary file only in that moment.
// Where it cannot be named, it is written again under a name from the start.
void name_new_file(NewFile& file, const fs::path& target, const ContentWriter& write, mode_t mode,
                   const TemporaryNames& names) {
    if (!file.unnamed.valid()) return;
    auto named = link_unnamed(file.unnamed.get(), target, names);
    if (!named) {
        (void)file.unnamed.close();
        file = write_new_file(target, write, mode, names, false);
        return;
    }
    file.path = *named;
    if (auto closed = file.unnamed.close(); !closed) {
        seam().unlink(file.path.c_str());
        file.failed = ReplaceFailure{ReplaceStep::sync, file.path.string() + ": " + closed.error(), {}};
    }
}

// The new content, written and synced beside the target: as an unnamed file
// where the file system can make one, so that a program killed while
// writing leaves nothing behind; elsewhere under its temporary name, which
// is removed again when the write fails.
NewFile write_new_file(const fs::path& target, const ContentWriter& write, mode_t mode, const TemporaryNames& names,
                       bool unnamed_first) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    FileDescriptor fd;
    fs::path path;
    if (unnamed_first) fd = FileDescriptor(seam().open_unnamed(folder.c_str()));
    const bool unnamed = fd.valid();
    if (!unnamed) {
        auto temporary = create_temporary_beside(target, names);
        if (!temporary) return failed_new_file(ReplaceStep::create_temporary, temporary.error());
        fd = std::move(temporary->fd);
        path = temporary->path;
    }
    ::fchmod(fd.get(), mode);
    const auto give_up = [&](ReplaceStep step, const std::string& reason) {
        (void)fd.close();
        if (!unnamed) seam().unlink(path.c_str());
        return failed_new_file(step, (unnamed ? target.string() + " (unnamed)" : path.string()) + ": " + reason);
    };
    if (auto written = write(fd.get()); !written) return give_up(ReplaceStep::write, written.error());
    // A full disk or a size limit may only show when the data goes out.
    if (seam().fsync(fd.get()) != 0) return give_up(ReplaceStep::sync, std::strerror(errno));
    NewFile file;
    if (unnamed) {
        file.unnamed = std::move(fd);
        return file;
    }
    if (auto closed = fd.close(); !closed) {
        seam().unlink(path.c_str());
        return failed_new_file(ReplaceStep::sync, path.string() + ": " + closed.error());
    }
    file.path = path;
    return file;
}

}  // namespace

// A folder that cannot be synced (some file systems refuse) changes nothing
// about what the name holds now, so it is not a failure of the save.
void sync_folder_of(const fs::path& file) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)seam().fsync(fd);
    ::close(fd);
}

Result<fs::path> resolve_replace_target(const fs::path& name) {
    fs::path current = name;
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            return failure(system_message(current, errno));
        }
        if (S_ISREG(st.st_mode)) return current;
        if (!S_ISLNK(st.st_mode)) return failure(not_a_regular_file_message(current, st.st_mode));
        std::array<char, 4096> target{};
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size() - 1);
        if (n < 0) return failure(system_message(current, errno));
        const fs::path next(std::string(target.data(), static_cast<std::size_t>(n)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return failure(system_message(name, ELOOP));
}

Result<TemporaryFile> create_temporary_beside(const fs::path& target, const TemporaryNames& name_for) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::optional<std::string> name = name_for(attempt);
        if (!name) return failure(target.string() + ": no free temporary name beside it");
        const fs::path path = beside(target, *name);
        for (;;) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) return TemporaryFile{FileDescriptor(fd), path};
            if (errno == EINTR) continue;
            if (errno == EEXIST) break;
            return failure(system_message(path, errno));
        }
    }
}

std::optional<std::string_view> temporary_name_target(std::string_view name) {
    // ".NAME.XXXXXX.tmp", as random_names makes them.
    const std::size_t frame = 1 + 1 + random_letters + temporary_suffix.size();
    if (name.size() <= frame || name.front() != '.' || !name.ends_with(temporary_suffix)) return std::nullopt;
    const std::size_t dot = name.size() - temporary_suffix.size() - random_letters - 1;
    if (name[dot] != '.') return std::nullopt;
    if (name.substr(dot + 1, random_letters).find_first_not_of(name_letters) != std::string_view::npos) {
        return std::nullopt;
    }
    return name.substr(1, dot - 1);
}

Result<TemporaryFile> create_temporary_beside(const fs::path& target) {
    return create_temporary_beside(target, random_names(target));
}

fs::path backup_name(const fs::path& file) {
    fs::path backup = file;
    backup.replace_extension(".BAK");
    return backup;
}

bool is_own_backup_name(const fs::path& file) {
    std::string extension = file.filename().extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".BAK";
}

const char* step_failure_text(ReplaceStep step) {
    switch (step) {
        case ReplaceStep::resolve: return "cannot be replaced";
        case ReplaceStep::create_temporary: return "cannot create its temporary file";
        case ReplaceStep::write: return "cannot write its temporary file";
        case ReplaceStep::sync: return "cannot get its temporary file onto the disk";
        case ReplaceStep::backup: return "cannot keep the old file as its backup";
        case ReplaceStep::rename: return "cannot put the new file in its place";
    }
    return "cannot be replaced";
}

ReplaceOutcome replace_resolved(const fs::path& target, const ContentWriter& write, const ReplaceOptions& options) {
    const TemporaryNames names = options.temporary_names ? options.temporary_names : random_names(target);
    ReplaceOutcome outcome;
    outcome.done.target = target;
    const auto fail = [&](ReplaceStep step, std::string message, fs::path temporary = {}) {
        outcome.failure = ReplaceFailure{step, std::move(message), std::move(temporary)};
        return outcome;
    };

    // The new file takes the old one's permission bits when there is one.
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t umask_now = ::umask(0);
    ::umask(umask_now);
    const mode_t mode = existed ? (old.st_mode & 07777) : (options.mode & ~umask_now);

    if (options.remove_stale_temporaries) remove_stale_temporaries(target);
    NewFile file = write_new_file(target, write, mode, names, true);
    if (file.failed) return fail(file.failed->step, file.failed->message);

    if (options.backup != Backup::none) {
        if (!existed) {
            outcome.done.backup = BackupKept::no_old_file;
        } else if (is_own_backup_name(target)) {
            // Its backup would be itself: deleting "the older backup" would
            // delete the very file being replaced.
            outcome.done.backup = BackupKept::own_backup_name;
        } else if (auto kept = keep_backup(target, names)) {
            outcome.done.backup = BackupKept::kept;
            outcome.done.backup_path = *kept;
        } else if (options.backup == Backup::keep_one) {
            // The complete new file stays, under its temporary name, for
            // the user to put into place by hand.
            name_new_file(file, target, write, mode, names);
            return fail(ReplaceStep::backup, kept.error(), file.failed ? fs::path() : file.path);
        } else {
            outcome.done.backup = BackupKept::not_made;
            outcome.done.backup_path = backup_name(target);
            outcome.done.backup_problem = kept.error();
        }
    }
    name_new_file(file, target, write, mode, names);
    if (file.failed) return fail(file.failed->step, file.failed->message);
    if (seam().rename(file.path.c_str(), target.c_str()) != 0) {
        return fail(ReplaceStep::rename, system_message(target, errno), file.path);
    }
    sync_folder_of(target);
    return outcome;
}

std::optional<ReplaceFailure> replace_file(const fs::path& name, std::string_view content, Backup backup,
                                           mode_t mode) {
    auto target = resolve_replace_target(name);
    if (!target) return ReplaceFailure{ReplaceStep::resolve, target.error(), {}};
    ReplaceOptions options;
    options.backup = backup;
    options.mode = mode;
    auto outcome = replace_resolved(*target, [&](int fd) { return write_all(fd, content); }, options);
    return outcome.failure;
}

}  // namespace posix
