// Feeds arbitrary files to the image file reader. The first two bytes choose
// the block's size and how the text is cut into pieces; the rest is the file.
// Whatever it is, the reader must give the same result from the file, from
// memory and from any cutting into pieces; what it read must lie inside the
// block with zeros beyond its length; and what it read, written out again
// as Intel Hex, must read back the same.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_file_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Small blocks to reach their end often, the program's own 1 MiB + 64 KiB
// for what extended addresses reach.
constexpr std::array<std::size_t, 6> block_sizes = {128, 256, 4096, 0x10000, 0x10010, 0x110000};
// Round trips beyond this would make each run slow for little gain.
constexpr std::uint32_t round_trip_max = 0x20000;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// The one file every run writes, in a folder of the fuzzer's own that goes
// when the fuzzer ends.
struct ImageFolder {
    ImageFolder() {
        char name[] = "/tmp/image-file-fuzz-XXXXXX";
        check(::mkdtemp(name) != nullptr);
        folder = name;
        file = folder + "/IMAGE";
    }
    ~ImageFolder() {
        ::unlink(file.c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder;
    std::string file;
};

const std::string& image_path() {
    static const ImageFolder folder;
    return folder.file;
}

void put_file(std::string_view text) {
    std::FILE* file = std::fopen(image_path().c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    check(std::fclose(file) == 0);
}

// Blocks kept from run to run: allocating the largest anew each time would
// cost more than the reading.
std::span<std::uint8_t> fresh_block(int which, std::size_t size) {
    static std::array<Bytes, 4> blocks;
    Bytes& block = blocks[static_cast<std::size_t>(which)];
    block.assign(size, 0xEE);
    return block;
}

bool equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The faults found must not depend on how the text arrived, nor on which
// way a record was read.
bool same_faults(const builder::core::HexFileFaults& a, const builder::core::HexFileFaults& b) {
    return a.faulty_records == b.faulty_records && a.first_line == b.first_line && a.end_record == b.end_record &&
           a.last_line == b.last_line && builder::core::hex_file_refusal(a) == builder::core::hex_file_refusal(b);
}

bool same(const posix::Result<builder::core::LoadedImage>& a, const posix::Result<builder::core::LoadedImage>& b) {
    if (a.ok() != b.ok()) return false;
    if (!a.ok()) return a.error() == b.error();
    return a->format == b->format && a->length == b->length && same_faults(a->faults, b->faults);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t block_size = block_sizes[data[0] % block_sizes.size()];
    const std::size_t piece = std::size_t{data[1]} + 1;
    const std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);

    const auto block = fresh_block(0, block_size);
    const auto loaded = builder::core::load_image_bytes(file, block);
    if (!loaded) {
        check(loaded.error() == builder::core::message_image_too_large);
    } else {
        check(loaded->length <= block.size());
        static const Bytes zeros(block_sizes.back());
        check(equal(block.subspan(loaded->length), std::span(zeros).first(block.size() - loaded->length)));
    }

    put_file(file);
    const auto from_file = fresh_block(1, block_size);
    check(same(builder::core::load_image_file(image_path(), from_file), loaded));
    check(equal(from_file, block));

    // A failed load is one too large for the block (checked above); it was
    // Intel Hex when its first character after white space is ":".
    const std::size_t first = file.find_first_not_of(" \t\n\v\f\r");
    const bool intel_hex = loaded ? loaded->format == builder::core::ImageFormat::intel_hex
                                  : first != std::string_view::npos && file[first] == ':';
    if (!intel_hex) return 0;

    const auto pieces = fresh_block(2, block_size);
    std::fill(pieces.begin(), pieces.end(), std::uint8_t{0});
    builder::core::IntelHexReader reader(pieces);
    bool read = true;
    for (std::size_t at = 0; read && at < file.size(); at += piece) read = reader.feed(file.substr(at, piece));
    read = read && reader.finish();
    check(read == loaded.ok());
    check(equal(pieces, block));
    if (!loaded) return 0;
    check(reader.length() == loaded->length);
    check(same_faults(reader.faults(), loaded->faults));

    if (loaded->length > round_trip_max) return 0;
    std::string text;
    builder::core::ImageOutput out(text);
    const std::span<const std::uint8_t> content(block.data(), loaded->length);
    check(builder::core::write_hex_image(out, content).ok() && builder::core::write_hex_end(out).ok() && out.finish().ok());
    const auto again = fresh_block(3, block_size);
    const auto reread = builder::core::load_image_bytes(text, again);
    check(reread && reread->format == builder::core::ImageFormat::intel_hex && reread->length == loaded->length);
    check(reread->faults.sound());
    check(equal(again, block));
    return 0;
}
