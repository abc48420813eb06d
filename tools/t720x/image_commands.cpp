// t720x image show, set, new, convert and merge: promkit's image file work
// without a screen.
#include <algorithm>
#include <cstdio>

#include "builder/core/files/rom_merge.h"
#include "builder/core/image/nvram_content.h"
#include "posix/shown_text.h"
#include "tools/t720x/commands.h"
#include "tools/t720x/image_fields.h"
#include "tools/t720x/image_files.h"

namespace t720x {

namespace {

using namespace builder::core;

void put_image_into(ImageFile& file, const ConfigImage& image) {
    const ImageBytes bytes = image_bytes(image);
    std::copy(bytes.begin(), bytes.end(), file.block.begin() + config_image_nvram_offset);
}

constexpr const char* checksum_updated = "expansion ROM checksum updated";

std::string ids_of(const ConfigImage& image) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", image.vendor_id, image.device_id);
    return text;
}

}  // namespace

int failed(const Streams& s, const std::string& message) {
    s.err << "t720x: " << posix::shown_text(message) << "\n";
    return exit_failed;
}

int image_show(const Streams& s, const std::filesystem::path& file, bool json) {
    const auto read = read_image_file(file);
    if (!read) return failed(s, read.error());
    const Json source = {{"file", file.string()}, {"format", format_key(read->format)}, {"length", read->length}};
    std::string heading = file.string() + ": " + format_name(read->format) + ", " + std::to_string(read->length) +
                          " bytes";
    if (read->length < config_image_nvram_end) {
        heading += " (the image at 40h-7Fh lies partly or wholly beyond them: zeros)";
    }
    show_image(s.out, read->image(), source, heading, json);
    return exit_done;
}

int image_set(const Streams& s, const std::filesystem::path& file, const std::vector<std::string>& settings) {
    // Held from the read to the rename: another program's save in between
    // would be undone by this one.
    const auto lock = lock_image_path(file);
    if (!lock) return failed(s, lock.error());
    auto read = read_image_file(file);
    if (!read) return failed(s, read.error());
    const auto changed = apply_settings(read->image(), settings);
    if (!changed) return failed(s, file.string() + ": " + changed.error() + "; nothing written");
    put_image_into(*read, *changed);
    // A file too short to hold the image grows to hold it, or the change
    // would not reach the file.
    std::uint32_t length = std::max(read->length, config_image_nvram_end);
    // An expansion ROM around the image would no longer add up to 0 and a
    // BIOS would pass it over, so its checksum follows the change as a
    // merge's does. A file of the image alone is never taken for a ROM,
    // whatever its first bytes: nothing there would be a ROM to keep valid.
    std::string note;
    if (read->length > config_image_nvram_end && fix_rom_checksum(read->block, length) == RomChecksum::fixed) {
        note = checksum_updated;
    }
    const auto saved = save_image(file, read->format, read->block, length, "image set", &*lock, note);
    if (!saved) return failed(s, saved.error());
    s.out << *saved << "\n";
    return exit_done;
}

std::optional<std::string> rom_size_refusal(const std::string& text) {
    const auto bytes = size_value(text);
    if (bytes && *bytes >= rom_length_unit && *bytes <= rom_length_limit && *bytes % rom_length_unit == 0) {
        return std::nullopt;
    }
    return "\"" + text + "\" is no expansion ROM size: a multiple of 512 bytes from 512 to " +
           std::to_string(rom_length_limit) + ", as 32K";
}

std::uint32_t rom_size(const std::string& text) { return static_cast<std::uint32_t>(size_value(text).value_or(0)); }

int image_new(const Streams& s, const std::filesystem::path& file, const std::string& format,
              std::optional<std::uint32_t> rom) {
    const auto chosen = output_format(file, format);
    if (!chosen) return failed(s, chosen.error());
    const std::uint32_t length = rom ? *rom : initial_valid_length;
    ImageFile image{*chosen, ContentBlock(length), length};
    put_image_into(image, default_image);
    std::string what = "default image written";
    if (rom) {
        // A ROM with no code in it: the header a BIOS and the merge look
        // for, and a checksum that makes the declared image add up to 0.
        image.block[0] = rom_signature_0;
        image.block[1] = rom_signature_1;
        image.block[2] = static_cast<std::uint8_t>(length / rom_length_unit);
        fix_rom_checksum(image.block, image.length);
        what = "expansion ROM image with the default image written";
    }
    const auto saved = save_image(file, *chosen, image.block, image.length, what);
    if (!saved) return failed(s, saved.error());
    s.out << *saved << "\n";
    return exit_done;
}

int image_convert(const Streams& s, const std::filesystem::path& in, const std::filesystem::path& out,
                  const std::string& format) {
    const auto chosen = output_format(out, format);
    if (!chosen) return failed(s, chosen.error());
    // A large binary file is mapped, not read, and must not have changed
    // by the time the new file is written.
    const auto read = read_image_file(in, true);
    if (!read) return failed(s, read.error());
    const auto unchanged = [&]() -> std::optional<std::string> {
        const auto changed = read->block.file_changed();
        if (changed) return in.string() + " " + *changed;
        return std::nullopt;
    };
    const auto saved = save_image(out, *chosen, read->block, read->length,
                                  std::string("converted from ") + format_name(read->format) + " " + in.string(),
                                  nullptr, {}, unchanged);
    if (!saved) return failed(s, saved.error());
    s.out << *saved << "\n";
    return exit_done;
}

int image_merge(const Streams& s, const std::filesystem::path& file,
                const std::optional<std::filesystem::path>& image_file) {
    ConfigImage image = default_image;
    std::string what = "default image " + ids_of(default_image) + " merged";
    if (image_file) {
        const auto read = read_image_file_with_image(*image_file);
        if (!read) return failed(s, read.error());
        image = read->image();
        what = "configuration of " + image_file->string() + " merged";
    }
    // What the file is, said as the other commands say it; the merge reads
    // the file itself, with the reader's messages.
    if (const auto target = check_image_path(file); !target) return failed(s, target.error());
    ContentBlock block(content_capacity);
    const auto merged = merge_image_file(
        file, block, image, [&](std::string_view note) { s.err << "t720x: " << file.string() << ": " << note << "\n"; },
        unsound_hex_refusal);
    if (!merged) {
        // The in-use message names the file already.
        if (merged.error() == posix::in_use_message(file)) return failed(s, merged.error());
        return failed(s, file.string() + ": " + merged.full_error());
    }
    s.out << written_line(file, what, merged->format, merged->length,
                          merged->checksum == RomChecksum::fixed ? checksum_updated : "", merged->replaced)
          << "\n";
    return exit_done;
}

}  // namespace t720x
