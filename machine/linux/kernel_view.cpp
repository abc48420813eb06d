/*
 * Turns sysfs and procfs text into checked values. The parsers work on text already in memory,
 * cutting lines and words off the front of a view, and share one strict number parser;
 * read_kernel_text does the file reading. read_kernel_function joins the two for one PCI function.
 * A resource table with a bad line fails as a whole, while a port listing merely loses the lines
 * that do not parse.
 */
#include "machine/linux/kernel_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "posix/file_descriptor.h"
#include "posix/whole_io.h"

namespace machine::linux_hw {

namespace {

// The kernel's resource flags.
constexpr std::uint64_t resource_io = 0x100;
constexpr std::uint64_t resource_memory = 0x200;
constexpr std::uint64_t resource_disabled = 0x10000000;
constexpr std::uint64_t resource_unset = 0x20000000;

// Kernel text files are small; more than this is not such a file.
constexpr std::size_t kernel_text_limit = 64 * 1024;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A number in base `base`, with "0x" allowed before a hexadecimal one, and
// nothing else in `s`.
template <typename T>
std::optional<T> parse_number(std::string_view s, int base) {
    // A bare "0x" keeps its prefix: it parses as 0, stops at the x and is refused below for not
    // using all the text.
    if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// The next line of `text`, taken off its front.
std::string_view next_line(std::string_view& text) {
    const std::size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    // A last line without a newline takes all that is left, so loops that run until the text is
    // empty come to an end.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    return line;
}

// The next blank-separated word of `s`, taken off its front.
std::string_view next_word(std::string_view& s) {
    // Text with no words left gives an empty word, which parse_number refuses; a short line is
    // caught that way.
    s = trim(s);
    const std::size_t blank = s.find_first_of(" \t");
    const std::string_view word = s.substr(0, blank);
    s.remove_prefix(blank == std::string_view::npos ? s.size() : blank);
    return word;
}

bool exists_unfollowed(const std::filesystem::path& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link counts even when its target cannot be reached.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool KernelResource::io() const { return (flags & resource_io) != 0; }
bool KernelResource::memory() const { return (flags & resource_memory) != 0; }

std::uint64_t KernelResource::size() const {
    if (!io() && !memory()) return 0;
    // An all-zero line is an unused slot, not a range of one byte. The end is inclusive: start 0
    // and end FFh give 256.
    if (end < start || (start == 0 && end == 0)) return 0;
    return end - start + 1;
}

bool KernelResource::placed() const {
    // A range the kernel could not place still has a size but starts at 0, so the size alone does
    // not show that it is decoded.
    return size() != 0 && start != 0 && (flags & (resource_unset | resource_disabled)) == 0;
}

posix::Result<ResourceTable> parse_resource_table(std::string_view text) {
    ResourceTable table;
    // Text with fewer than seven lines is accepted, and the entries it does not reach stay zero,
    // which means size 0.
    for (std::size_t i = 0; i < table.size() && !text.empty(); ++i) {
        std::string_view line = next_line(text);
        const auto start = parse_number<std::uint64_t>(next_word(line), 16);
        const auto end = parse_number<std::uint64_t>(next_word(line), 16);
        const auto flags = parse_number<std::uint64_t>(next_word(line), 16);
        // Anything after the third number also makes the line an error.
        if (!start || !end || !flags || !trim(line).empty()) {
            return posix::failure("line " + std::to_string(i + 1) + " is not a start, an end and flags");
        }
        table[i] = {*start, *end, *flags};
    }
    return table;
}

std::optional<SysfsName> parse_sysfs_name(std::string_view name) {
    // dddd:bb:dd.f, the domain possibly longer than four digits.
    const std::size_t dot = name.rfind('.');
    const std::size_t second = name.rfind(':');
    // The colons are sought from the right, so the domain may have any length that fits 32 bits. A
    // colon at position 0 is ruled out first, since second - 1 would wrap and search the whole
    // name again.
    const std::size_t first =
        second == std::string_view::npos || second == 0 ? std::string_view::npos : name.rfind(':', second - 1);
    if (dot == std::string_view::npos || first == std::string_view::npos || dot < second) {
        return std::nullopt;
    }
    const auto domain = parse_number<std::uint32_t>(name.substr(0, first), 16);
    const std::string_view bus_text = name.substr(first + 1, second - first - 1);
    const std::string_view device_text = name.substr(second + 1, dot - second - 1);
    const auto bus = parse_number<unsigned>(bus_text, 16);
    const auto device = parse_number<unsigned>(device_text, 16);
    const auto function = parse_number<unsigned>(name.substr(dot + 1), 16);
    // These limits keep the narrowing below lossless: "0000:02:1f.3" gives bus 2 and devfn 1Fh <<
    // 3 | 3 = FBh. Bus and device need exactly two digits each.
    if (!domain || !bus || !device || !function || bus_text.size() != 2 || device_text.size() != 2 || *bus > 0xFF ||
        *device > 31 || *function > 7) {
        return std::nullopt;
    }
    return SysfsName{*domain, {static_cast<std::uint8_t>(*bus), static_cast<std::uint8_t>(*device << 3 | *function)}};
}

std::string sysfs_name(std::uint32_t domain, PciAddress at) {
    // Even an eight-digit domain makes only 16 characters, so the name is not cut short.
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%02x:%02x.%x", domain, at.bus, at.device(), at.function());
    return text;
}

bool KernelFunction::driver_bound_now() const { return exists_unfollowed(folder / "driver"); }

std::filesystem::path KernelFunction::resource_file(std::size_t bar) const {
    return folder / ("resource" + std::to_string(bar));
}

posix::Result<KernelFunction> read_kernel_function(const std::filesystem::path& folder, PciAddress at) {
    KernelFunction f;
    f.at = at;
    f.folder = folder;
    // Needs the folder set above, as the driver link is looked up beneath it.
    f.driver_bound = f.driver_bound_now();
    // This file is optional: when it cannot be read the flag stays false, whereas a failure on the
    // resource file below ends the call.
    if (const auto vga = read_kernel_text(folder / "boot_vga")) f.boot_vga = trim(*vga).substr(0, 1) == "1";
    const auto text = read_kernel_text(folder / "resource");
    if (!text) return posix::failure(text.error());
    auto table = parse_resource_table(*text);
    if (!table) return posix::failure((folder / "resource").string() + ": " + table.error());
    f.resources = *table;
    return f;
}

std::vector<PortClaim> parse_port_claims(std::string_view ioports) {
    std::vector<PortClaim> claims;
    while (!ioports.empty()) {
        const std::string_view line = next_line(ioports);
        // The blanks around the colon matter: they set the separator apart from the colons in an
        // owner such as "0000:00:1f.2".
        const std::size_t colon = line.find(" : ");
        if (colon == std::string_view::npos) continue;
        // Nested ranges are indented in the listing; trimming puts them on the same footing as the
        // outer ones, so claims may overlap.
        const std::string_view range = trim(line.substr(0, colon));
        const std::string_view owner = trim(line.substr(colon + 3));
        const std::size_t dash = range.find('-');
        if (dash == std::string_view::npos) continue;
        const auto first = parse_number<std::uint32_t>(range.substr(0, dash), 16);
        const auto last = parse_number<std::uint32_t>(range.substr(dash + 1), 16);
        if (!first || !last || *last < *first) continue;
        // A bus's window only says where devices may be; what lies inside
        // it is listed on lines of its own.
        if (owner.rfind("PCI Bus", 0) == 0) continue;
        claims.push_back({*first, *last, std::string(owner)});
    }
    return claims;
}

std::optional<std::uint64_t> parse_effective_capabilities(std::string_view status) {
    while (!status.empty()) {
        std::string_view line = next_line(status);
        if (line.rfind("CapEff:", 0) != 0) continue;
        line.remove_prefix(7);
        // The first matching line decides: if its number does not parse, the result is empty and
        // no later line is tried.
        return parse_number<std::uint64_t>(trim(line), 16);
    }
    return std::nullopt;
}

std::string parse_lockdown_mode(std::string_view text) {
    const std::size_t open = text.find('[');
    // With no opening bracket this search starts at npos and finds nothing, so both cases end in
    // the empty string.
    const std::size_t close = text.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return "";
    return std::string(text.substr(open + 1, close - open - 1));
}

posix::Result<std::string> read_kernel_text(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and the type is then checked on the open
    // descriptor rather than on the path.
    auto opened = posix::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened) return posix::failure(opened.error());
    struct stat st {};
    if (::fstat(opened->get(), &st) != 0) return posix::failure(posix::system_message(path, errno));
    if (!S_ISREG(st.st_mode)) return posix::failure(posix::not_a_regular_file_message(path, st.st_mode));
    // The one byte beyond the limit tells a file of exactly 65536 bytes, which is accepted, from a
    // longer one.
    std::string text(kernel_text_limit + 1, '\0');
    const auto got = posix::read_all(opened->get(), text.data(), text.size());
    if (!got) return posix::failure(path.string() + ": " + got.error());
    if (*got > kernel_text_limit) return posix::failure(path.string() + ": larger than a kernel text file");
    text.resize(*got);
    return text;
}

}  // namespace machine::linux_hw
