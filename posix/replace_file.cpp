#include "posix/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "posix/seam.h"
#include "posix/whole_io.h"

namespace posix {

namespace {

namespace fs = std::filesystem;

// A link chain longer than this is taken for a loop, as the system does.
constexpr int max_link_hops = 40;

}  // namespace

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
    const fs::path folder = target.parent_path();
    for (unsigned attempt = 0;; ++attempt) {
        const std::optional<std::string> name = name_for(attempt);
        if (!name) return failure(target.string() + ": no free temporary name beside it");
        const fs::path path = folder.empty() ? fs::path(*name) : folder / *name;
        for (;;) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) return TemporaryFile{FileDescriptor(fd), path};
            if (errno == EINTR) continue;
            if (errno == EEXIST) break;
            return failure(system_message(path, errno));
        }
    }
}

namespace {

constexpr char temporary_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t temporary_suffix = 6;

}  // namespace

std::optional<std::string_view> temporary_name_target(std::string_view name) {
    if (name.size() < 2 + temporary_suffix) return std::nullopt;
    const std::size_t dot = name.size() - 1 - temporary_suffix;
    if (name[dot] != '.' || name.substr(dot + 1).find_first_not_of(temporary_letters) != std::string_view::npos) {
        return std::nullopt;
    }
    return name.substr(0, dot);
}

Result<TemporaryFile> create_temporary_beside(const fs::path& target) {
    std::random_device seed;
    std::minstd_rand random(seed());
    const std::string base = target.filename().string();
    return create_temporary_beside(target, [&](unsigned attempt) -> std::optional<std::string> {
        if (attempt >= 100) return std::nullopt;
        std::string name = base + ".";
        for (std::size_t i = 0; i < temporary_suffix; ++i) name += temporary_letters[random() % (sizeof temporary_letters - 1)];
        return name;
    });
}

fs::path backup_name(const fs::path& file, std::string_view extension) {
    fs::path backup = file;
    backup.replace_extension(std::string(extension));
    return backup;
}

Result<> backup_file(const fs::path& file, std::string_view extension) {
    const fs::path backup = backup_name(file, extension);
    struct stat st {};
    // With nothing to back up, the backup that exists is the only copy left:
    // it stays.
    if (::lstat(file.c_str(), &st) != 0) return failure(system_message(file, errno));
    if (::lstat(backup.c_str(), &st) == 0) {
        // Only a file of ours is deleted; a directory or a device of that
        // name stays, and the backup cannot be made.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return failure(not_a_regular_file_message(backup, st.st_mode));
        if (seam().unlink(backup.c_str()) != 0) return failure(system_message(backup, errno));
    }
    if (seam().rename(file.c_str(), backup.c_str()) != 0) return failure(system_message(file, errno));
    return success();
}

std::optional<ReplaceFailure> replace_file(const fs::path& name, std::string_view content, Backup backup,
                                           mode_t mode) {
    auto target = resolve_replace_target(name);
    if (!target) return ReplaceFailure{ReplaceStep::resolve, target.error(), {}};
    auto temporary = create_temporary_beside(*target);
    if (!temporary) return ReplaceFailure{ReplaceStep::create_temporary, temporary.error(), {}};
    const fs::path temporary_path = temporary->path;

    // The new file takes the old one's permission bits when there is one.
    struct stat old {};
    const bool existed = ::stat(target->c_str(), &old) == 0;
    const mode_t umask_now = ::umask(0);
    ::umask(umask_now);
    ::fchmod(temporary->fd.get(), existed ? (old.st_mode & 07777) : (mode & ~umask_now));

    auto written = write_all(temporary->fd.get(), content);
    if (written) {
        if (::fsync(temporary->fd.get()) != 0) written = failure(std::strerror(errno));
    }
    auto closed = temporary->fd.close();
    if (!written || !closed) {
        seam().unlink(temporary_path.c_str());
        return ReplaceFailure{ReplaceStep::write, temporary_path.string() + ": " + (!written ? written.error() : closed.error()),
                              {}};
    }
    if (backup == Backup::keep_one && existed) {
        if (auto backed = backup_file(*target); !backed) {
            return ReplaceFailure{ReplaceStep::backup, backed.error(), temporary_path};
        }
    }
    if (seam().rename(temporary_path.c_str(), target->c_str()) != 0) {
        return ReplaceFailure{ReplaceStep::rename, system_message(*target, errno), temporary_path};
    }
    return std::nullopt;
}

}  // namespace posix
