#pragma once
// The help file: an "*I" line, an index of 36-byte records, then the texts of
// the categories, split into pages by "*P" lines and ended by "*E" lines.
//
// The reader never trusts the file: every read is bounded by the file's real
// size and by the 79-byte line limit, so a truncated or damaged file can at
// worst make a look-up fail or a page come out short.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/result.h"

namespace kit {

// A line read takes at most this many bytes, its LF included; the rest of a
// longer line comes with the next read.
inline constexpr std::size_t help_line_max = 79;
inline constexpr std::size_t help_index_record_size = 36;
inline constexpr std::size_t help_name_size = 30;  // with the NUL: 29 characters
// The slots of a page's cross-reference table.
inline constexpr std::size_t help_page_references_max = 30;
// The `offset` that ends the index.
inline constexpr std::int32_t help_index_end = -1;
// A help file is read whole; one this large is something else.
inline constexpr std::size_t help_file_max_size = 16u << 20;

// One index record as it lies in the file, little-endian, no padding.
struct HelpIndexRecord {
    std::int16_t category = 0;
    std::array<char, help_name_size> name{};  // NUL-terminated
    std::int32_t offset = 0;

    // The name up to its NUL; a name that lacks one ends with the field.
    std::string_view name_text() const;
};

std::array<std::uint8_t, help_index_record_size> encode_help_index_record(
    const HelpIndexRecord& record);
HelpIndexRecord decode_help_index_record(
    std::span<const std::uint8_t, help_index_record_size> bytes);

// A keyword shown on a page, where its text begins: the page's text line
// (from 0) and the number of characters written before it on that line.
struct HelpCrossReference {
    int line = 0;
    int column = 0;
    std::string keyword;  // never empty; its first character is the hot one

    bool operator==(const HelpCrossReference&) const = default;
};

// One page of a category, ready to be written to the help window.
struct HelpPage {
    int number = 0;     // from 0
    bool last = true;   // no "*P" ended it
    // The text lines as they are written, carets resolved, each with the CR
    // and LF it had in the file.
    std::vector<std::string> lines;
    // At most help_page_references_max; later keywords stay plain text.
    std::vector<HelpCrossReference> references;
};

// Adds one text line (not a marker line) to a page: carets are resolved and
// the line's keywords become cross-references while the table has room.
void add_help_text_line(HelpPage& page, std::string_view line, bool& in_reference);

// An open help file, held whole in memory: it is read once when opened, so
// a look-up never meets a file that changed or went meanwhile. Positions are
// byte offsets from the start of the file.
class HelpFile {
public:
    // Only a regular file of at most help_file_max_size bytes is taken; a
    // FIFO or a device in its place is refused without waiting on it. The
    // message names the path.
    static posix::Result<HelpFile> open(const std::string& path);
    static HelpFile from_bytes(std::string bytes);

    // Whether the first line is an "*I" line (any case) that fits one read.
    bool has_index() const;
    // The records in file order, up to the end record or the end of the file.
    std::vector<HelpIndexRecord> index() const;

    // The start of a category's text, found by number or by name (without
    // regard to case); the first matching record wins. Nothing when there is
    // no index, no such record, or the record points outside the file.
    std::optional<std::int64_t> find_category(int number) const;
    std::optional<std::int64_t> find_name(std::string_view keyword) const;

    struct PageStart {
        int number = 0;          // the page reached, at most the last one
        std::int64_t position = 0;
    };
    // Walks from the category start past `target` "*P" lines; a category
    // that ends first gives its last page, a negative target page 0.
    PageStart locate_page(std::int64_t category_start, int target) const;

    // Reads the page that begins at `position` up to its "*P" or "*E" line or
    // the end of the file. `in_reference` is the caret state of the help
    // window: it carries over from line to line, page to page and category to
    // category while the window stays open.
    HelpPage read_page(const PageStart& start, bool& in_reference) const;

private:
    explicit HelpFile(std::string bytes) : bytes_(std::move(bytes)) {}

    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
    // The line at `position` (at most help_line_max bytes, LF included),
    // advancing `position` past it; nothing at the end of the file.
    std::optional<std::string> read_line(std::int64_t& position) const;
    template <class Match>
    std::optional<std::int64_t> find_record(Match match) const;

    std::string bytes_;
};

}  // namespace kit
