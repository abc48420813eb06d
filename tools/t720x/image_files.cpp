/*
 * Reads configuration images from image files and writes them back, turning failures into one-line
 * messages that name the file. A read fills a content block and sets its format and length;
 * image() then decodes the configuration image from a fixed range of that block. For a write,
 * output_format picks the format, lock_image_path can take the lock beforehand, and save_image
 * stores the bytes and returns the line to show the user.
 */
#include "tools/t720x/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <span>

#include "builder/core/files/image_file_save.h"
#include "builder/core/image/nvram_content.h"
#include "posix/file_descriptor.h"
#include "posix/replace_file.h"

namespace t720x {

namespace {

using namespace builder::core;

std::string lower(std::string text) {
    // tolower is undefined for a negative char, so each byte goes through unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string named(const std::filesystem::path& path, const std::string& message) {
    return path.string() + ": " + message;
}

}  // namespace

// Copies from the block without looking at `length`, so a file that ends before the range gives an
// image made partly or wholly of bytes it did not hold. read_image_file_with_image refuses such
// files.
ConfigImage ImageFile::image() const {
    ImageBytes bytes{};
    std::copy(block.begin() + config_image_nvram_offset, block.begin() + config_image_nvram_end, bytes.begin());
    return image_from_bytes(bytes);
}

posix::Result<> check_image_path(const std::filesystem::path& path) {
    struct stat st {};
    // stat comes before the open and follows symbolic links: a link to a regular file passes,
    // while a FIFO or device is refused without being opened.
    if (::stat(path.c_str(), &st) != 0) return posix::failure(posix::system_message(path, errno));
    if (!S_ISREG(st.st_mode)) return posix::failure(posix::not_a_regular_file_message(path, st.st_mode, "an image file"));
    // The reader says only that it cannot open a file; the system's reason
    // is what tells the user what to mend.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return posix::failure(posix::system_message(path, errno));
    ::close(fd);
    return posix::success();
}

posix::Result<ImageFile> read_image_file(const std::filesystem::path& path, bool may_map) {
    // A fresh block is all zeros already: the reader clears none of it.
    // The file's size tells it how much it will be asked to hold.
    std::error_code ec;
    // On an error file_size returns the largest uintmax_t, so `ec` is tested below and 0 is passed
    // in its place.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    ImageFile file{ImageFormat::binary, ContentBlock(content_capacity, ec ? 0 : static_cast<std::size_t>(size)), 0};
    std::string reason;
    const auto loaded =
        may_map ? load_image_file_mapped(path, file.block, &reason) : load_image_file(path, file.block, 0, &reason);
    if (!loaded) {
        // What the file is, said as the other commands say it, where the
        // reader could only not open it; asked once it failed, so that a
        // file read well is opened once.
        if (loaded.error() == message_cannot_open_image) {
            // If the check finds nothing wrong, control falls through to the reader's own message.
            if (auto checked = check_image_path(path); !checked) return posix::failure(checked.error());
        }
        return posix::failure(named(path, loaded.error() + (reason.empty() ? "" : ": " + reason)));
    }
    // A load that succeeded can still be refused here, so format and length are taken over only
    // afterwards.
    if (const auto refused = unsound_hex_refusal(*loaded)) return posix::failure(named(path, *refused));
    file.format = loaded->format;
    file.length = loaded->length;
    return file;
}

posix::Result<ImageFile> read_image_file_with_image(const std::filesystem::path& path) {
    auto file = read_image_file(path);
    // A failed read is passed on with its message unchanged. The end is exclusive: with the image
    // at 40h-7Fh a file needs 128 bytes, and one of 100 is refused.
    if (file && file->length < config_image_nvram_end) {
        return posix::failure(named(path, "holds " + std::to_string(file->length) +
                                              " bytes, so no configuration image at 40h-7Fh"));
    }
    return file;
}

// A given option wins over the file name. It must match exactly, so "HEX" is refused, while the
// extension is compared in lower case, so "card.HEX" means Intel Hex.
posix::Result<ImageFormat> output_format(const std::filesystem::path& path, const std::string& option) {
    if (option == "hex") return ImageFormat::intel_hex;
    if (option == "binary") return ImageFormat::binary;
    if (!option.empty()) return posix::failure("--format: \"" + option + "\" is neither hex nor binary");
    const std::string extension = lower(path.extension().string());
    if (extension == ".hex") return ImageFormat::intel_hex;
    if (extension == ".bin") return ImageFormat::binary;
    return posix::failure(named(path, "no .hex or .bin name to tell the format by: give --format hex or --format binary"));
}

const char* format_name(ImageFormat format) { return format == ImageFormat::intel_hex ? "Intel Hex" : "binary"; }

const char* format_key(ImageFormat format) { return format == ImageFormat::intel_hex ? "intel_hex" : "binary"; }

// The caller owns the returned lock and can hand it to save_image as `held`, keeping it alive
// through that call.
posix::Result<posix::FileLock> lock_image_path(const std::filesystem::path& path) {
    posix::FileLock lock;
    if (auto refused = lock_image_file(path, lock, "cannot be locked for writing")) {
        // The in-use message names the file already.
        if (refused->detail.empty()) return posix::failure(refused->message);
        return posix::failure(named(path, refused->message + ": " + refused->detail));
    }
    return lock;
}

posix::Result<std::string> save_image(const std::filesystem::path& path, ImageFormat format,
                                      std::span<const std::uint8_t> block, std::uint32_t length,
                                      const std::string& what, const posix::FileLock* held, const std::string& note,
                                      const SourceCheck& source) {
    // `length` must not exceed the size of `block`; a span does not check this.
    const std::span content(block.data(), length);
    // With a held lock the save goes by the lock and `path` serves only the messages, so both must
    // mean the same file.
    const auto saved =
        held ? save_image_file(*held, format, content, source) : save_image_file(path, format, content, source);
    if (!saved) {
        // This message already names the file, and named() would put the path in twice.
        if (saved.failure->message == posix::in_use_message(path)) return posix::failure(saved.error());
        return posix::failure(named(path, saved.full_error()));
    }
    return written_line(path, what, format, length, note, *saved);
}

// For "a.bin", "written", binary, 128 and no note the text is "a.bin: written (binary, 128
// bytes)", followed directly by the backup note.
std::string written_line(const std::filesystem::path& path, const std::string& what, ImageFormat format,
                         std::uint32_t length, const std::string& note, const posix::Replaced& replaced) {
    return named(path, what) + " (" + format_name(format) + ", " + std::to_string(length) + " bytes" +
           (note.empty() ? "" : ", " + note) + ")" + backup_note(replaced);
}

// The text is either empty or starts with "; ", so it can be appended to a finished line as it is.
std::string backup_note(const posix::Replaced& replaced) {
    switch (replaced.backup) {
        case posix::BackupKept::kept: return "; the previous file is now " + replaced.backup_path.string();
        case posix::BackupKept::own_backup_name:
            return "; no backup kept: the file is its own backup name";
        case posix::BackupKept::not_made: {
            // The reason without the backup's name, which the note gives.
            std::string reason = replaced.backup_problem;
            const std::string prefix = replaced.backup_path.string() + ": ";
            // With the backup path "a.bak", "a.bak: Permission denied" becomes "Permission
            // denied"; a reason without that prefix stays whole.
            if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
            return "; the previous file could not be kept as " + replaced.backup_path.string() + " (" + reason +
                   ") and is replaced";
        }
        case posix::BackupKept::not_asked:
        case posix::BackupKept::no_old_file: break;
    }
    return "";
}

}  // namespace t720x
