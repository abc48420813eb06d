/*
 * Each write, flush and the destructor end in pass_on, which splits the pending bytes into
 * characters, escapes and cuts them, and hands the result to the target in one write. The word and
 * line counts last between calls, so a word written in pieces is still cut at the limit. Only sync
 * and the destructor force out a character whose bytes have not all come.
 */
#include "posix/shown_stream.h"

#include <string_view>

#include "posix/shown_text.h"

namespace posix {

namespace {

// The start of a character whose further bytes are still to come.
bool waits_for_more(std::string_view rest) {
    const auto first = static_cast<unsigned char>(rest[0]);
    const std::size_t needed = first >= 0xC2 && first < 0xE0 ? 2 : first >= 0xE0 && first < 0xF0 ? 3
                               : first >= 0xF0 && first < 0xF5 ? 4 : 0;
    // A byte that can start no longer character has `needed` 0, so it is never held back.
    if (rest.size() >= needed) return false;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0u) != 0x80u) return false;
    }
    return true;
}

}  // namespace

ShownStreamBuf::ShownStreamBuf(std::ostream& target, std::size_t max_word) : target_(target), max_word_(max_word) {}

ShownStreamBuf::~ShownStreamBuf() { pass_on(true); }

ShownStreamBuf::int_type ShownStreamBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    pass_on(false);
    return c;
}

std::streamsize ShownStreamBuf::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    pass_on(false);
    return n;
}

int ShownStreamBuf::sync() {
    pass_on(true);
    target_.flush();
    return target_ ? 0 : -1;
}

void ShownStreamBuf::pass_on(bool all) {
    std::string_view rest = pending_;
    std::string out;
    out.reserve(rest.size());
    while (!rest.empty()) {
        const ShownCharacter c = next_character(rest);
        // A lone 0xC3 waits here; once 0xA9 follows, both go out as one character.
        if (!all && c.stray && waits_for_more(rest)) break;
        const char first = rest[0];
        if (first == '\n') {
            word_ = 0;
            // Only a newline ends a line cut. With a limit of 160, "..." comes once after 1280
            // counted characters and the rest is dropped.
            line_ = 0;
            out += first;
        } else if (max_word_ != 0 && line_ >= max_word_ * line_words) {
            // Words cut short can still make a line of any length.
            if (line_++ == max_word_ * line_words) out += "...";
        } else if (first == ' ' || first == ':' || first == '"') {
            // Where a word ends, so that a cut name keeps the ": " or the
            // quote that follows it.
            word_ = 0;
            ++line_;
            out += first;
        } else if (max_word_ == 0 || word_ < max_word_) {
            ++word_;
            ++line_;
            append_character(out, rest, c);
        } else if (word_++ == max_word_) {
            ++line_;
            out += "...";
        }
        rest.remove_prefix(c.length);
    }
    target_.write(out.data(), static_cast<std::streamsize>(out.size()));
    // `rest` is now the unfinished tail, so only the bytes before it are dropped.
    pending_.erase(0, pending_.size() - rest.size());
}

}  // namespace posix
