#pragma once
// A stream that shows what it is given as shown_text does, on its way to
// another stream: the one place a tool's messages pass, so that no name or
// argument put into any of them reaches the terminal raw. Newlines end lines
// as before; every other control character is escaped.
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

namespace posix {

// The longest word a tool's message shows whole: more than any file name a
// person types, far less than a pasted file.
inline constexpr std::size_t message_word_limit = 160;

class ShownStreamBuf : public std::streambuf {
public:
    // With `max_word` above 0, a run of more than that many characters
    // without a blank, colon or quote (a pasted argument, a long file name)
    // is cut after them with "...", so that one argument cannot flood the
    // message; a line, after `line_words` times as many.
    ShownStreamBuf(std::ostream& target, std::size_t max_word);
    ~ShownStreamBuf() override;
    ShownStreamBuf(const ShownStreamBuf&) = delete;
    ShownStreamBuf& operator=(const ShownStreamBuf&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Passes on what is pending; a character whose bytes have not all come
    // yet waits for the rest unless `all`.
    void pass_on(bool all);

    std::ostream& target_;
    std::size_t max_word_;
    static constexpr std::size_t line_words = 8;
    std::size_t word_ = 0;  // characters of the current word so far
    std::size_t line_ = 0;  // and of the line
    std::string pending_;
};

// An ostream over a ShownStreamBuf; what it holds reaches `target` as it is
// written (a character cut in two waits for its second half).
class ShownStream : public std::ostream {
public:
    explicit ShownStream(std::ostream& target, std::size_t max_word = 0)
        : std::ostream(nullptr), buffer_(target, max_word) {
        rdbuf(&buffer_);
    }

private:
    ShownStreamBuf buffer_;
};

}  // namespace posix
