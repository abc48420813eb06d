/*
 * Reads help text from a file held whole in memory, finds categories through its binary index and
 * splits their text into pages with cross-references. A lookup by number or name scans the index
 * records and yields the byte offset where a category's text starts. From that offset locate_page
 * walks forward over page markers, and read_page gathers the lines of one page, passing each
 * through add_help_text_line. All reading goes through read_line, which moves a position the
 * caller owns, so a HelpFile keeps no reading state. The caret state also belongs to the caller
 * and carries over from line to line and page to page.
 */
#include "kit/help_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "posix/whole_io.h"

namespace kit {

namespace {

// Changes only A to Z, whatever the locale; other bytes, including those of accented letters, must
// match exactly.
char lower_ascii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool same_without_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal is given no end for b and would read past it
    // if a were longer.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

// "*P", "*E" and "*I" count in either case; the rest of the line is ignored.
bool is_marker(std::string_view line, char letter) {
    return line.size() >= 2 && line[0] == '*' && lower_ascii(line[1]) == lower_ascii(letter);
}

std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    // Goes from the last byte to the first, so the bytes 34 12 (hex) give 12 and then 1234.
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// A caret pair writes one caret; a single caret toggles the reference state,
// and the text written just before the toggle that turns it off is a keyword.
void add_help_text_line(HelpPage& page, std::string_view line, bool& in_reference) {
    // Taken before the line is added, so it is the index the line will have in page.lines.
    const int line_number = static_cast<int>(page.lines.size());
    std::string shown;
    shown.reserve(line.size());
    std::size_t piece_start = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '^') {
            ++i;
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '^') {
            // Copies the text up to and including the first caret, then skips the second: "a^^b"
            // adds "a^" and goes on at "b". The reference state does not change.
            shown.append(line.substr(piece_start, i + 1 - piece_start));
            i += 2;
            piece_start = i;
            continue;
        }
        const std::string_view piece = line.substr(piece_start, i - piece_start);
        // The column counts shown characters, not those in the file. In "See ^Menus^ now" the
        // closing caret is at 10, but "Menus" gets column 4, because the opening caret was never
        // copied.
        const int piece_column = static_cast<int>(shown.size());
        shown.append(piece);
        in_reference = !in_reference;
        // An empty keyword would be an item nobody can see or pick; keywords
        // past the table's slots are shown as plain text.
        if (!in_reference && !piece.empty() &&
            page.references.size() < help_page_references_max) {
            page.references.push_back({line_number, piece_column, std::string(piece)});
        }
        ++i;
        piece_start = i;
    }
    // The text after the last caret, with the line's LF if it has one. It is shown even when a
    // reference is still open.
    shown.append(line.substr(piece_start));
    page.lines.push_back(std::move(shown));
}

std::string_view HelpIndexRecord::name_text() const {
    // A name that fills the whole field has no NUL, so the search is bounded by the field's size.
    // The view returned points into this record and must not outlive it.
    const void* nul = std::memchr(name.data(), '\0', name.size());
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - name.data()) : name.size();
    return {name.data(), length};
}

// The layout is the category in bytes 0 and 1, the name from byte 2 and the offset in bytes 32 to
// 35, numbers low byte first. They are written byte by byte so that the result does not depend on
// the machine's byte order. decode_help_index_record must keep to the same layout.
std::array<std::uint8_t, help_index_record_size> encode_help_index_record(
    const HelpIndexRecord& record) {
    std::array<std::uint8_t, help_index_record_size> bytes{};
    // Unsigned, so that the shift and mask work on the plain bit pattern: -2 becomes FFFE and is
    // stored as FE FF. Decoding casts it back to -2.
    const auto category = static_cast<std::uint16_t>(record.category);
    bytes[0] = static_cast<std::uint8_t>(category & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(category >> 8);
    std::memcpy(&bytes[2], record.name.data(), help_name_size);
    const auto offset = static_cast<std::uint32_t>(record.offset);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[32 + i] = static_cast<std::uint8_t>((offset >> (8 * i)) & 0xFF);
    }
    return bytes;
}

HelpIndexRecord decode_help_index_record(
    std::span<const std::uint8_t, help_index_record_size> bytes) {
    HelpIndexRecord record;
    record.category = static_cast<std::int16_t>(little_endian(bytes.subspan(0, 2)));
    std::memcpy(record.name.data(), &bytes[2], help_name_size);
    record.offset = static_cast<std::int32_t>(little_endian(bytes.subspan(32, 4)));
    return record;
}

posix::Result<HelpFile> HelpFile::open(const std::string& path) {
    auto bytes = posix::read_regular_file(path, help_file_max_size);
    if (!bytes) return posix::failure(bytes.error());
    return HelpFile(std::move(*bytes));
}

HelpFile HelpFile::from_bytes(std::string bytes) { return HelpFile(std::move(bytes)); }

// Returns the next line with its LF and moves position past it, or nothing at the end or for a
// negative position. A line longer than help_line_max comes in pieces, one for each call.
std::optional<std::string> HelpFile::read_line(std::int64_t& position) const {
    if (position < 0 || position >= size()) return std::nullopt;
    const std::string_view rest =
        std::string_view(bytes_).substr(static_cast<std::size_t>(position), help_line_max);
    const std::size_t end = rest.find('\n');
    const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    position += static_cast<std::int64_t>(length);
    return std::string(rest.substr(0, length));
}

bool HelpFile::has_index() const {
    std::int64_t position = 0;
    const auto line = read_line(position);
    // The index begins right after the marker line's LF, so a marker line
    // that does not end within one read leaves nowhere to begin.
    return line && is_marker(*line, 'I') && line->back() == '\n';
}

template <class Match>
std::optional<std::int64_t> HelpFile::find_record(Match match) const {
    if (!has_index()) return std::nullopt;
    std::int64_t position = 0;
    // Read again only to move position past the marker line, to the first record.
    read_line(position);
    std::array<std::uint8_t, help_index_record_size> bytes;
    // A record cut short by the end of the file is not read.
    while (position + static_cast<std::int64_t>(bytes.size()) <= size()) {
        std::memcpy(bytes.data(), bytes_.data() + position, bytes.size());
        const HelpIndexRecord record = decode_help_index_record(bytes);
        // Tested before match, so the end record is never offered as a category.
        if (record.offset == help_index_end) break;
        if (match(record)) {
            // The first match decides: if its offset lies outside the file the search fails, and a
            // later record with the same number or name is not tried. An offset equal to the size
            // is accepted and reads as an empty page.
            if (record.offset < 0 || record.offset > size()) return std::nullopt;
            return record.offset;
        }
        position += static_cast<std::int64_t>(bytes.size());
    }
    return std::nullopt;
}

std::vector<HelpIndexRecord> HelpFile::index() const {
    std::vector<HelpIndexRecord> records;
    // Always answering false keeps the scan going to the end record. The offset check applies only
    // to a match, so records with offsets outside the file are listed too.
    find_record([&records](const HelpIndexRecord& record) {
        records.push_back(record);
        return false;
    });
    return records;
}

std::optional<std::int64_t> HelpFile::find_category(int number) const {
    return find_record(
        [number](const HelpIndexRecord& record) { return record.category == number; });
}

std::optional<std::int64_t> HelpFile::find_name(std::string_view keyword) const {
    return find_record([keyword](const HelpIndexRecord& record) {
        return same_without_case(record.name_text(), keyword);
    });
}

// Pages can only be found going forward, so each call counts again from the category's start, for
// an earlier page too. A target past the end gives the last page and a negative one gives page 0;
// the caller compares the number reached to see whether the page changed.
HelpFile::PageStart HelpFile::locate_page(std::int64_t category_start, int target) const {
    PageStart reached{0, category_start};
    std::int64_t position = category_start;
    while (reached.number < target) {
        const auto line = read_line(position);
        if (!line || is_marker(*line, 'E')) break;
        // read_line has already passed the marker, so position is the first line of the new page.
        if (is_marker(*line, 'P')) reached = {reached.number + 1, position};
    }
    return reached;
}

HelpPage HelpFile::read_page(const PageStart& start, bool& in_reference) const {
    HelpPage page;
    page.number = start.number;
    std::int64_t position = start.position;
    for (;;) {
        const auto line = read_line(position);
        if (!line || is_marker(*line, 'E')) break;
        if (is_marker(*line, 'P')) {
            // Only a page marker shows that another page follows; after an end marker or the end
            // of the file, last keeps the value HelpPage gave it.
            page.last = false;
            break;
        }
        add_help_text_line(page, *line, in_reference);
    }
    return page;
}

}  // namespace kit
