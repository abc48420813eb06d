#include "kit/help_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kit {

namespace {

char lower_ascii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool same_without_case(std::string_view a, std::string_view b) {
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
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// A caret pair writes one caret; a single caret toggles the reference state,
// and the text written just before the toggle that turns it off is a keyword.
void add_help_text_line(HelpPage& page, std::string_view line, bool& in_reference) {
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
            shown.append(line.substr(piece_start, i + 1 - piece_start));
            i += 2;
            piece_start = i;
            continue;
        }
        const std::string_view piece = line.substr(piece_start, i - piece_start);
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
    shown.append(line.substr(piece_start));
    page.lines.push_back(std::move(shown));
}

std::string_view HelpIndexRecord::name_text() const {
    const void* nul = std::memchr(name.data(), '\0', name.size());
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - name.data()) : name.size();
    return {name.data(), length};
}

std::array<std::uint8_t, help_index_record_size> encode_help_index_record(
    const HelpIndexRecord& record) {
    std::array<std::uint8_t, help_index_record_size> bytes{};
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

HelpOpenResult HelpFile::open(const std::string& path) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the help
    // key; only a regular file is a help file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {std::nullopt, std::strerror(errno)};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return {std::nullopt, std::strerror(error)};
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return {std::nullopt, "not a regular file"};
    }
    return {HelpFile(fd, static_cast<std::int64_t>(status.st_size)), {}};
}

HelpFile HelpFile::from_bytes(std::string bytes) { return HelpFile(std::move(bytes)); }

HelpFile::HelpFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}

HelpFile::HelpFile(std::string bytes)
    : bytes_(std::move(bytes)), size_(static_cast<std::int64_t>(bytes_.size())) {}

HelpFile::HelpFile(HelpFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), bytes_(std::move(other.bytes_)), size_(other.size_) {}

HelpFile& HelpFile::operator=(HelpFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
    }
    return *this;
}

HelpFile::~HelpFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t HelpFile::read_at(std::int64_t position, void* buffer, std::size_t count) const {
    if (position < 0 || position >= size_) return 0;
    count = std::min(count, static_cast<std::size_t>(size_ - position));
    if (fd_ < 0) {
        std::memcpy(buffer, bytes_.data() + position, count);
        return count;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                                    static_cast<off_t>(position) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // a file that shrank or failed reads as ended
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::optional<std::string> HelpFile::read_line(std::int64_t& position) const {
    std::array<char, help_line_max> buffer;
    const std::size_t got = read_at(position, buffer.data(), buffer.size());
    if (got == 0) return std::nullopt;
    const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got), '\n');
    const std::size_t length =
        end == buffer.begin() + static_cast<std::ptrdiff_t>(got)
            ? got
            : static_cast<std::size_t>(end - buffer.begin()) + 1;
    position += static_cast<std::int64_t>(length);
    return std::string(buffer.data(), length);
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
    read_line(position);
    std::array<std::uint8_t, help_index_record_size> bytes;
    while (read_at(position, bytes.data(), bytes.size()) == bytes.size()) {
        const HelpIndexRecord record = decode_help_index_record(bytes);
        if (record.offset == help_index_end) break;
        if (match(record)) {
            if (record.offset < 0 || record.offset > size_) return std::nullopt;
            return record.offset;
        }
        position += static_cast<std::int64_t>(bytes.size());
    }
    return std::nullopt;
}

std::vector<HelpIndexRecord> HelpFile::index() const {
    std::vector<HelpIndexRecord> records;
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

HelpFile::PageStart HelpFile::locate_page(std::int64_t category_start, int target) const {
    PageStart reached{0, category_start};
    std::int64_t position = category_start;
    while (reached.number < target) {
        const auto line = read_line(position);
        if (!line || is_marker(*line, 'E')) break;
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
            page.last = false;
            break;
        }
        add_help_text_line(page, *line, in_reference);
    }
    return page;
}

}  // namespace kit
