// t720x-sim dump, load and erase: a board's nvRAM file, changed only while
// the tool holds the machine's lock.
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "builder/core/files/image_file_reader.h"
#include "machine/sim/machine_lock.h"
#include "machine/sim/nvram_file.h"
#include "machine/sim/own_files.h"
#include "machine/sim/sim_machine.h"
#include "posix/whole_io.h"
#include "tools/t720x_sim/commands.h"

namespace t720x_sim {

namespace {

using namespace machine::sim;

struct OpenNvram {
    MachineLock lock;
    std::unique_ptr<NvramFile> file;
    std::string part;
};

// The nvRAM of the board at `slot`, or of the only board.
std::optional<OpenNvram> open_nvram(const std::filesystem::path& description, Place slot,
                                    std::ostream& err) {
    auto d = read_description(description);
    if (!d) {
        report(err, d.error());
        return std::nullopt;
    }
    const BoardDescription* board = choose_board(*d, description, slot, err);
    if (board == nullptr) return std::nullopt;
    const std::uint32_t size = nvram_part_size(board->part);
    if (size == 0) {
        report(err, description.string() + ": the board in " + place_words(board->location) + " has no nvRAM");
        return std::nullopt;
    }
    auto lock = MachineLock::take(description);
    if (!lock) {
        report(err, lock.error());
        return std::nullopt;
    }
    remove_stale_temporaries(*d, description);
    auto file = NvramFile::open(nvram_path(description, *board), size);
    if (!file) {
        report(err, file.error());
        return std::nullopt;
    }
    return OpenNvram{std::move(lock).value(), std::move(file).value(), board->part};
}

std::uint32_t largest_part_size() {
    std::uint32_t largest = 0;
    for (const std::string& part : nvram_part_names()) largest = std::max(largest, nvram_part_size(part));
    return largest;
}

// Intel Hex text takes more than two characters a byte, and more with short
// records; a file past this is no image for any part.
constexpr std::size_t largest_hex_text_per_byte = 16;

// Told apart as the builder tells them: ":" first after white space.
bool is_intel_hex(std::string_view content) {
    const std::size_t first = content.find_first_not_of(" \t\n\v\f\r");
    return first != std::string_view::npos && content[first] == ':';
}

}  // namespace

BoardDescription* choose_board(MachineDescription& d, const std::filesystem::path& description,
                               Place slot, std::ostream& err) {
    BoardDescription* board = nullptr;
    for (BoardDescription& b : d.boards) {
        if (!slot || same_place(b.location, *slot)) {
            if (board != nullptr) {
                report(err, description.string() + ": more than one board; choose one with --slot");
                return nullptr;
            }
            board = &b;
        }
    }
    if (board == nullptr) {
        report(err, description.string() + ": no T720x board" +
                       (slot ? " in " + place_words(*slot) : std::string()));
    }
    return board;
}

void hex_dump(const std::vector<std::uint8_t>& bytes, std::ostream& out) {
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        char line[100];
        int n = std::snprintf(line, sizeof line, "%04zX ", at);
        std::string text;
        for (std::size_t i = at; i < at + 16 && i < bytes.size(); ++i) {
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " %02X", bytes[i]);
            text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
        }
        out << line << std::string(static_cast<std::size_t>(55 - n), ' ') << text << "\n";
    }
}

int dump_nvram(const std::filesystem::path& description, Place slot, std::ostream& out,
               std::ostream& err) {
    const auto nv = open_nvram(description, slot, err);
    if (!nv) return 1;
    out << nv->part << ", " << nv->file->size() << " bytes\n";
    hex_dump(std::vector<std::uint8_t>(nv->file->data(), nv->file->data() + nv->file->size()), out);
    return 0;
}

int load_nvram(const std::filesystem::path& description, Place slot,
               const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
    // Only a regular file: a directory, a FIFO or a device is named for
    // what it is, and nothing larger than an image of the largest part is read.
    const auto content = posix::read_regular_file(file, largest_hex_text_per_byte * largest_part_size());
    if (!content) {
        report(err, content.error());
        return 1;
    }
    const auto nv = open_nvram(description, slot, err);
    if (!nv) return 1;
    const std::uint32_t size = nv->file->size();
    std::vector<std::uint8_t> bytes;
    const bool intel_hex = is_intel_hex(*content);
    if (intel_hex) {
        // The bytes from address 0 to the last one a record holds, as a
        // device write from that file would leave them; copying the text
        // itself would fill the part with characters.
        std::vector<std::uint8_t> block(size);
        const auto loaded = builder::core::load_image_bytes(*content, block);
        if (!loaded) {
            report(err, file.string() + ": Intel Hex records reach past the " + std::to_string(size) + " bytes of the " +
                           nv->part);
            return 1;
        }
        // A flipped digit or a lost end record would put bytes nobody wrote
        // into the part; refused as t720x refuses such a file.
        if (const auto refused = builder::core::unsound_hex_refusal(*loaded)) {
            report(err, file.string() + ": " + *refused);
            return 1;
        }
        bytes.assign(block.begin(), block.begin() + loaded->length);
    } else {
        bytes.assign(content->begin(), content->end());
        if (bytes.size() > size) {
            report(err, file.string() + ": " + std::to_string(bytes.size()) + " bytes, the " + nv->part + " holds " +
                           std::to_string(size));
            return 1;
        }
    }
    std::copy(bytes.begin(), bytes.end(), nv->file->data());
    out << bytes.size() << " bytes" << (intel_hex ? " of Intel Hex" : "") << " loaded into the " << nv->part << "\n";
    return 0;
}

int erase_nvram(const std::filesystem::path& description, Place slot, std::ostream& out,
                std::ostream& err) {
    const auto nv = open_nvram(description, slot, err);
    if (!nv) return 1;
    std::fill(nv->file->data(), nv->file->data() + nv->file->size(), std::uint8_t{0xFF});
    out << nv->part << " erased\n";
    return 0;
}

}  // namespace t720x_sim
