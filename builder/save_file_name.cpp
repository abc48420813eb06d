/*
 * Turns a path into text for a field of limited width, and the field's text back into a path. One
 * pass over the UTF-8 name collects glyphs with their byte positions, so that a cut falls between
 * characters. The part before the cut travels in the result, which must be handed back when the
 * field is read.
 */
#include "builder/save_file_name.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "input_mask/input_mask.h"
#include "screen/cp437.h"

namespace builder {

namespace {

namespace fs = std::filesystem;

// "." and ".." after a symbolic link mean something else on the disk than
// in the text, so such a path is never rewritten.
bool plain(const fs::path& path) {
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == "." || part == ".."; });
}

std::string shortest_form(const std::string& name, const fs::path& current_directory) {
    const fs::path path(name);
    if (!path.is_absolute() || current_directory.empty() || !plain(path)) return name;
    // The relative form wins only when strictly shorter: "/a/b/c.hex" in "/a/b" becomes "c.hex".
    const std::string relative = path.lexically_relative(current_directory).string();
    return !relative.empty() && relative.size() < name.size() ? relative : name;
}

// One character of a UTF-8 name: its bytes and the code page 437 byte the
// field shows for it, or nothing when the field cannot hold it exactly.
struct NameCharacter {
    std::size_t bytes = 1;
    std::optional<char> shown;
};

NameCharacter name_character(std::string_view name, std::size_t at) {
    const auto lead = static_cast<unsigned char>(name[at]);
    if (lead < 0x80) {
        const input_mask::MaskPosition file_name{input_mask::MaskPosition::Kind::file_name, {}};
        if (!input_mask::mask_accepts(file_name, static_cast<char>(lead))) return {};
        return {1, static_cast<char>(lead)};
    }
    // The lead byte's high bits give the length, and 0x7F >> length then masks out its payload:
    // 0x1F for two bytes, 0x0F for three. A malformed or truncated sequence counts as one
    // unshowable byte, so the scan resumes at the next byte.
    const std::size_t length = (lead >> 5) == 0x06 ? 2 : (lead >> 4) == 0x0E ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > name.size()) return {};
    char32_t u = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(name[at + k]);
        if ((next & 0xC0) != 0x80) return {};
        u = u << 6 | (next & 0x3F);
    }
    // The round trip refuses a glyph that only resembles the character, which would read back as a
    // different name.
    const std::uint8_t glyph = screen::unicode_to_cp437(u);
    if (glyph < 0x80 || screen::cp437_to_unicode(glyph) != u) return {length, std::nullopt};
    return {length, static_cast<char>(glyph)};
}

}  // namespace

ShownFileName shown_file_name(const std::string& name, const fs::path& current_directory, std::size_t width) {
    const std::string shortest = shortest_form(name, current_directory);
    // The longest tail the field can hold, character by character.
    std::vector<std::pair<std::size_t, char>> shown;  // (byte position, glyph)
    std::size_t unshowable_end = 0;
    for (std::size_t at = 0; at < shortest.size();) {
        const NameCharacter c = name_character(shortest, at);
        if (c.shown) {
            shown.emplace_back(at, *c.shown);
        } else {
            // Only a tail can be shown, so an unshowable character discards what was gathered
            // before it.
            shown.clear();
            unshowable_end = at + std::max<std::size_t>(c.bytes, 1);
        }
        at += std::max<std::size_t>(c.bytes, 1);
    }
    const auto text_of = [&](std::size_t from) {
        std::string text;
        for (std::size_t i = from; i < shown.size(); ++i) text.push_back(shown[i].second);
        return text;
    };
    if (unshowable_end == 0 && shown.size() <= width) return {text_of(0), {}};
    // Needs a width of at least 3, as the subtraction is unsigned. With width 10, "abcdefghijkl"
    // keeps 7 of its 12 characters: the field gets "...fghijkl" and the hidden start is "abcde".
    const std::size_t kept = std::min(shown.size(), width - hidden_name_mark.size());
    const std::size_t first = shown.size() - kept;
    const std::size_t cut = first < shown.size() ? shown[first].first : shortest.size();
    return {std::string(hidden_name_mark) + text_of(first), shortest.substr(0, cut), unshowable_end != 0};
}

std::string entered_file_name(const std::string& field_text, const ShownFileName& shown) {
    // In an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the name is
    // empty.
    std::string text = field_text.substr(0, field_text.find_last_not_of(' ') + 1);
    std::string start;
    if (!shown.hidden.empty() && text.starts_with(hidden_name_mark)) {
        start = shown.hidden;
        text.erase(0, hidden_name_mark.size());
    }
    return start + screen::cp437_to_utf8(text);
}

}  // namespace builder
