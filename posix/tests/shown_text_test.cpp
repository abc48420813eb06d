// Texts from outside as messages show them: control characters and bytes
// that are no characters escaped, everything else kept, long texts cut.
#include <gtest/gtest.h>

#include <sstream>

#include "posix/shown_stream.h"
#include "posix/shown_text.h"

namespace {

TEST(ShownText, ControlCharactersAndStrayBytesAreEscapedAndCharactersKept) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.hex", "plain name.hex"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\x1B]0;title\x07", "\\u001B]0;title\\u0007"},
        {"a\nb\tc\rd", "a\\u000Ab\\u0009c\\u000Dd"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"del\x7F", "del\\u007F"},
        {"csi\xC2\x9B" "31m", "csi\\u009B31m"},          // C1 as a character
        {"csi\x9B" "31m", "csi\\x9B31m"},                // C1 as a lone byte
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"\xC0\x80", "\\xC0\\x80"},                      // an overlong NUL
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},             // a surrogate
        {"\xE2\x82", "\\xE2\\x82"},                      // cut short
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},    // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(posix::shown_text(c.text), c.shown) << c.shown;
}

TEST(ShownText, CutAfterSoManyCharactersAndQuotedWithItsOwnQuotesEscaped) {
    EXPECT_EQ(posix::shown_text("abcdef", 3), "abc...");
    EXPECT_EQ(posix::shown_text("abc", 3), "abc");
    EXPECT_EQ(posix::shown_text("\xC3\xBC\xC3\xBC\xC3\xBC\x1B", 3), "\xC3\xBC\xC3\xBC\xC3\xBC...");
    EXPECT_EQ(posix::quoted_for_message("say \"hi\" \\ \x1B"), "\"say \\\"hi\\\" \\\\ \\u001B\"");
    EXPECT_EQ(posix::quoted_for_message(std::string(50, 'k')), "\"" + std::string(40, 'k') + "...\"");
}

std::string through_stream(const std::vector<std::string>& pieces, std::size_t max_word) {
    std::ostringstream target;
    {
        posix::ShownStream shown(target, max_word);
        for (const std::string& p : pieces) shown << p;
    }
    return target.str();
}

TEST(ShownStream, EscapesWhatPassesKeepsLinesAndCutsLongWords) {
    EXPECT_EQ(through_stream({"t720x: ", "x\x1B[2J", "\n", "next line\n"}, 0), "t720x: x\\u001B[2J\nnext line\n");
    // A character whose bytes come in two writes is one character.
    EXPECT_EQ(through_stream({"\xE2\x82", "\xAC!"}, 0), "\xE2\x82\xAC!");
    // ...but a lead byte left at the end is a stray byte.
    EXPECT_EQ(through_stream({"end \xE2\x82"}, 0), "end \\xE2\\x82");
    EXPECT_EQ(through_stream({"t: ", std::string(10, 'a'), ": gone\n"}, 4), "t: aaaa...: gone\n");
    EXPECT_EQ(through_stream({"\"", std::string(10, 'b'), "\" x\n", std::string(6, 'c')}, 4), "\"bbbb...\" x\ncccc...");
    // Words cut short cannot make an endless line either.
    std::string many;
    for (int i = 0; i < 100; ++i) many += "word ";
    const std::string line = through_stream({many, "\nnext"}, 4);
    EXPECT_EQ(line, many.substr(0, 32) + "...\nnext");
}

}  // namespace
