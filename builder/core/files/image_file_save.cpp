#include "builder/core/files/image_file_save.h"

#include "builder/core/files/image_file_writer.h"
#include "posix/seam.h"

namespace builder::core {

namespace {

namespace fs = std::filesystem;

constexpr unsigned letters = 26;
constexpr unsigned temporary_name_count = letters * letters * letters * letters * letters;

ImageWriteFailure failure_of(std::string_view message, std::string detail = {}) {
    return ImageWriteFailure{std::string(message), std::move(detail)};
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
    return out.finish();
}

std::optional<ImageWriteFailure> lock_image_file(const fs::path& name, posix::FileLock& lock,
                                                 std::string_view cannot_lock) {
    auto attempt = posix::lock_for_writing(name);
    switch (attempt.status) {
        case posix::LockAttempt::Status::held:
            lock = std::move(attempt.lock);
            return std::nullopt;
        case posix::LockAttempt::Status::in_use:
            return failure_of(attempt.message);
        case posix::LockAttempt::Status::failed:
            break;
    }
    return failure_of(cannot_lock, attempt.message);
}

SaveOutcome save_image_file(const fs::path& name, ImageFormat format, std::span<const std::uint8_t> content,
                            const SourceCheck& source) {
    // Refused before anything is touched, the lock file included.
    if (format == ImageFormat::intel_hex && content.size() > hex_content_limit) {
        return {failure_of(message_too_large_for_hex), {}};
    }
    posix::FileLock lock;
    if (auto refused = lock_image_file(name, lock, message_cannot_create_save_file)) return {std::move(refused), {}};
    return save_image_file(lock, format, content, source);
}

SaveOutcome save_image_file(const posix::FileLock& held, ImageFormat format, std::span<const std::uint8_t> content,
                            const SourceCheck& source) {
    const bool intel_hex = format == ImageFormat::intel_hex;
    if (intel_hex && content.size() > hex_content_limit) return {failure_of(message_too_large_for_hex), {}};
    const std::string_view write_failed = intel_hex ? message_hex_save_failed : message_binary_save_failed;

    // The lock was taken for a name that was then a file or nothing; what
    // it is now decides, as it is what the rename would replace.
    if (auto target = posix::resolve_replace_target(held.target()); !target) {
        return {failure_of(message_cannot_create_save_file, target.error()), {}};
    }
    posix::ReplaceOptions options;
    // A ".BAK" name that is a directory or a device leaves the old file
    // without a backup; the save itself still goes on.
    options.backup = posix::Backup::keep_one_if_possible;
    options.remove_stale_temporaries = true;
    std::optional<std::string> source_changed;
    const auto write = [&](int fd) -> posix::Result<> {
        if (auto written = write_image(fd, format, content); !written) return written;
        if (source) source_changed = source();
        if (source_changed) return posix::failure(*source_changed);
        return posix::success();
    };
    auto outcome = posix::replace_resolved(held.target(), write, options);
    if (!outcome.failure) return {std::nullopt, std::move(outcome.done)};

    const posix::ReplaceFailure& failed = *outcome.failure;
    // Whatever the step, the new file never took the name: nothing of it is
    // kept, so a later save finds the folder as it was.
    if (!failed.temporary.empty()) posix::seam().unlink(failed.temporary.c_str());
    if (source_changed) return {failure_of(write_failed, *source_changed), {}};
    const std::string detail = std::string(posix::step_failure_text(failed.step)) + ": " + failed.message;
    if (failed.step == posix::ReplaceStep::create_temporary) return {failure_of(message_cannot_create_save_file, detail), {}};
    return {failure_of(write_failed, detail), {}};
}

}  // namespace builder::core
