#include "builder/core/files/rom_merge.h"

#include <algorithm>
#include <numeric>

#include "builder/core/files/image_file_save.h"
#include "builder/core/files/image_file_writer.h"
#include "builder/core/image/nvram_content.h"
#include "posix/replace_file.h"

namespace builder::core {

namespace {

namespace fs = std::filesystem;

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

MergeOutcome merge_image_file(const fs::path& chosen, std::span<std::uint8_t> block, const ConfigImage& image,
                              const MergeNote& note, const MergeRefusal& refuse) {
    const auto fail = [](std::string_view message, std::string detail = {}) {
        return MergeOutcome{ImageWriteFailure{std::string(message), std::move(detail)}, {}};
    };
    // Taken before the read: a save by another program between the read and
    // the rename would otherwise be undone by this merge.
    posix::FileLock lock;
    if (auto refused = lock_image_file(chosen, lock, message_no_temporary_file)) return {std::move(refused), {}};

    const auto loaded = load_image_file(chosen, block);
    if (!loaded) return fail(loaded.error());
    if (refuse) {
        if (auto refused = refuse(*loaded)) return fail(*refused);
    }
    MergeDone done{loaded->format, loaded->length, RomChecksum::not_a_rom, {}, loaded->faults};

    if (copy_image_into(block, image)) {
        // A file that ends before the image's place would otherwise be
        // written back without the very bytes the merge is for, and the
        // merge would still look done.
        done.length = std::max(done.length, config_image_nvram_end);
    }
    done.checksum = fix_rom_checksum(block, done.length);
    if (done.checksum == RomChecksum::no_room && note) note(message_rom_checksum_no_room);
    if (done.format == ImageFormat::intel_hex && done.length > hex_content_limit) {
        return fail(message_merge_too_large_for_hex);
    }

    // The temporary file lies beside the file it replaces (the lock's
    // target, symbolic links followed), so that the rename stays on one
    // file system wherever the file was found.
    posix::ReplaceOptions options;
    options.backup = posix::Backup::keep_one;
    options.temporary_names = temporary_image_name;
    const auto outcome = posix::replace_resolved(
        lock.target(), [&](int fd) { return write_image(fd, done.format, block.first(done.length)); }, options);
    if (!outcome.failure) {
        done.replaced = outcome.done;
        return {std::nullopt, done};
    }
    const posix::ReplaceFailure& failed = *outcome.failure;
    const std::string detail = std::string(posix::step_failure_text(failed.step)) + ": " + failed.message;
    switch (failed.step) {
        case posix::ReplaceStep::resolve:
        case posix::ReplaceStep::create_temporary: return fail(message_no_temporary_file, detail);
        case posix::ReplaceStep::write:
        case posix::ReplaceStep::sync: return fail(message_temporary_write_failed, detail);
        case posix::ReplaceStep::backup: return fail(message_backup_failed, detail);
        case posix::ReplaceStep::rename: break;
    }
    return fail(message_rename_failed, detail);
}

}  // namespace builder::core
