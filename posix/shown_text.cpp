/*
 * Decodes UTF-8 one character at a time and writes each either unchanged or as an escape.
 * next_character classifies the start of the text, append_character writes according to that, and
 * shown repeats the two until the text or the character limit runs out. The returned length is at
 * least 1, so each round shortens the text and the loop ends.
 */
#include "posix/shown_text.h"

#include <cstdio>

namespace posix {

namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

}  // namespace

ShownCharacter next_character(std::string_view text) {
    const auto first = static_cast<unsigned char>(text[0]);
    ShownCharacter c;
    c.code = first;
    if (first < 0x80) {
        c.control = first < 0x20 || first == 0x7F;
        return c;
    }
    std::size_t length = 0;
    unsigned code = 0;
    unsigned lowest = 0;
    // 0xC0 and 0xC1 could start only overlong forms, and bytes from 0xF5 only codes past U+10FFFF;
    // they match no branch, keep length 0 and become stray.
    if (first >= 0xC2 && first < 0xE0) {
        length = 2, code = first & 0x1Fu, lowest = 0x80;
    } else if (first >= 0xE0 && first < 0xF0) {
        length = 3, code = first & 0x0Fu, lowest = 0x800;
    } else if (first >= 0xF0 && first < 0xF5) {
        length = 4, code = first & 0x07u, lowest = 0x10000;
    }
    if (length == 0 || length > text.size()) {
        c.stray = true;
        return c;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!continuation(byte)) {
            c.stray = true;
            return c;
        }
        // For 0xC3 0xA9, 3 shifted by six bits is 0xC0, and adding 0x29 gives U+00E9.
        code = code << 6 | (byte & 0x3Fu);
    }
    // Overlong forms, surrogates and what lies past U+10FFFF are no
    // characters: a terminal might still take them for one.
    if (code < lowest || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
        c.stray = true;
        return c;
    }
    c.length = length;
    c.code = code;
    c.control = code >= 0x80 && code < 0xA0;
    return c;
}

void append_character(std::string& out, std::string_view text, const ShownCharacter& c) {
    if (!c.stray && !c.control) {
        out.append(text.substr(0, c.length));
        return;
    }
    // Controls and stray bytes are below 0x100, so the longest escape is six characters plus the
    // terminating null.
    char escape[8];
    std::snprintf(escape, sizeof escape, c.stray ? "\\x%02X" : "\\u%04X", c.code);
    out += escape;
}

namespace {

std::string shown(std::string_view text, std::size_t max_characters, bool quoted) {
    std::string out;
    std::size_t characters = 0;
    while (!text.empty()) {
        // Tested only while text remains, so a text of exactly the limit gets no "...".
        if (max_characters != whole_text && characters == max_characters) {
            out += "...";
            break;
        }
        const ShownCharacter c = next_character(text);
        if (quoted && (text[0] == '"' || text[0] == '\\')) out += '\\';
        append_character(out, text, c);
        text.remove_prefix(c.length);
        ++characters;
    }
    return out;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t max_characters) {
    return shown(text, max_characters, false);
}

std::string quoted_for_message(std::string_view text, std::size_t max_characters) {
    return "\"" + shown(text, max_characters, true) + "\"";
}

}  // namespace posix
