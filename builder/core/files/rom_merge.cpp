#include "builder/core/files/rom_merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include "builder/core/files/image_file_save.h"
#include "builder/core/files/image_file_writer.h"
#include "builder/core/image/nvram_content.h"
#include "posix/replace_file.h"
#include "posix/seam.h"

namespace builder::core {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t rom_signature_0 = 0x55;
constexpr std::uint8_t rom_signature_1 = 0xAA;
constexpr std::uint32_t rom_length_unit = 512;

posix::Failure failure_of(std::string_view message) { return posix::failure(std::string(message)); }

}  // namespace

RomChecksum fix_rom_checksum(std::span<std::uint8_t> block, std::uint32_t& length) {
    if (block.size() < 3 || block[0] != rom_signature_0 || block[1] != rom_signature_1 || block[2] == 0) {
        return RomChecksum::not_a_rom;
    }
    const std::uint32_t rom_length = block[2] * rom_length_unit;
    if (rom_length > block.size()) return RomChecksum::no_room;
    const auto sum = std::accumulate(block.begin(), block.begin() + (rom_length - 1), 0u);
    block[rom_length - 1] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    length = std::max(length, rom_length);
    return RomChecksum::fixed;
}

posix::Result<MergeDone> merge_image_file(const fs::path& chosen, std::span<std::uint8_t> block,
                                          const ConfigImage& image, const MergeNote& note) {
    const auto loaded = load_image_file(chosen, block);
    if (!loaded) return posix::failure(loaded.error());
    MergeDone done{loaded->format, loaded->length, RomChecksum::not_a_rom};

    if (copy_image_into(block, image)) {
        // A file that ends before the image's place would otherwise be
        // written back without the very bytes the merge is for, and the
        // merge would still look done.
        done.length = std::max(done.length, config_image_nvram_end);
    }
    done.checksum = fix_rom_checksum(block, done.length);
    if (done.checksum == RomChecksum::no_room && note) note(message_rom_checksum_no_room);
    if (done.format == ImageFormat::intel_hex && done.length > hex_content_limit) {
        return failure_of(message_merge_too_large_for_hex);
    }

    // The temporary file lies beside the file it replaces, so that the
    // rename stays on one file system wherever the file was found.
    const auto target = posix::resolve_replace_target(chosen);
    if (!target) return failure_of(message_no_temporary_file);
    auto temporary = posix::create_temporary_beside(*target, temporary_image_name);
    if (!temporary) return failure_of(message_no_temporary_file);
    struct stat st {};
    if (::stat(target->c_str(), &st) == 0) ::fchmod(temporary->fd.get(), st.st_mode & 07777);

    const auto written = write_image(temporary->fd.get(), done.format, block.first(done.length));
    const auto closed = temporary->fd.close();
    if (!written || !closed) {
        posix::seam().unlink(temporary->path.c_str());
        return failure_of(message_temporary_write_failed);
    }
    if (!posix::backup_file(*target)) return failure_of(message_backup_failed);
    if (posix::seam().rename(temporary->path.c_str(), target->c_str()) != 0) return failure_of(message_rename_failed);
    return done;
}

}  // namespace builder::core
