#include "builder/core/files/image_file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "builder/core/files/image_file_writer.h"
#include "posix/file_descriptor.h"
#include "posix/replace_file.h"
#include "posix/seam.h"

namespace builder::core {

namespace {

namespace fs = std::filesystem;

constexpr unsigned letters = 26;
constexpr unsigned temporary_name_count = letters * letters * letters * letters * letters;

posix::Failure failure_of(std::string_view message) { return posix::failure(std::string(message)); }

// The permission bits a new file takes over from the one it replaces.
std::optional<mode_t> permissions_of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode & 07777;
}

}  // namespace

std::optional<std::string> temporary_image_name(unsigned attempt) {
    if (attempt >= temporary_name_count) return std::nullopt;
    std::string name = "TAA.AAA";
    // The last letter turns fastest; the dot stays where it is.
    for (const std::size_t position : {6u, 5u, 4u, 2u, 1u}) {
        name[position] = static_cast<char>('A' + attempt % letters);
        attempt /= letters;
    }
    return name;
}

posix::Result<> write_image(int fd, ImageFormat format, std::span<const std::uint8_t> content) {
    ImageOutput out(fd);
    if (format == ImageFormat::intel_hex) {
        if (auto written = write_hex_image(out, content); !written) return written;
        if (auto written = write_hex_end(out); !written) return written;
    } else if (auto written = write_binary_image(out, content); !written) {
        return written;
    }
    if (auto finished = out.finish(); !finished) return finished;
    // A full disk may only show when the data goes out.
    if (::fsync(fd) != 0 && errno != EINVAL) return posix::failure(std::strerror(errno));
    return posix::success();
}

posix::Result<> save_image_file(const fs::path& name, ImageFormat format, std::span<const std::uint8_t> content) {
    const bool intel_hex = format == ImageFormat::intel_hex;
    if (intel_hex && content.size() > hex_content_limit) return failure_of(message_too_large_for_hex);
    const std::string_view write_failed = intel_hex ? message_hex_save_failed : message_binary_save_failed;

    const auto target = posix::resolve_replace_target(name);
    if (!target) return failure_of(message_cannot_create_save_file);
    const std::optional<mode_t> old_permissions = permissions_of(*target);
    // A new name has nothing to back up; asking all the same would delete
    // the backup a failed save left of it. Whether the backup worked shows
    // below, when the name is still taken.
    if (old_permissions) (void)posix::backup_file(*target);

    posix::FileDescriptor file;
    fs::path written = *target;
    bool through_temporary = false;
    const int fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        file = posix::FileDescriptor(fd);
    } else if (errno == EEXIST) {
        // The backup could not move the old file away (its ".BAK" name is
        // a directory, say). It is then the only copy: the new content
        // goes beside it and takes its place only once it is complete.
        auto temporary = posix::create_temporary_beside(*target, temporary_image_name);
        if (!temporary) return failure_of(message_cannot_create_save_file);
        file = std::move(temporary->fd);
        written = temporary->path;
        through_temporary = true;
    } else {
        return failure_of(message_cannot_create_save_file);
    }
    if (old_permissions) ::fchmod(file.get(), *old_permissions);

    const auto wrote = write_image(file.get(), format, content);
    const auto closed = file.close();
    if (!wrote || !closed) {
        posix::seam().unlink(written.c_str());
        return failure_of(write_failed);
    }
    if (through_temporary && posix::seam().rename(written.c_str(), target->c_str()) != 0) {
        posix::seam().unlink(written.c_str());
        return failure_of(write_failed);
    }
    return posix::success();
}

}  // namespace builder::core
