/*
 * Checks the help compiler from both ends: the exact bytes it produces, and what kit::HelpFile
 * reads back from them. Sources are short literals, mostly compiled and reopened in memory through
 * the helpers at the top, so no test needs a file on disk. A table of faulty sources pins the line
 * and wording of each error, while other tests cover warnings, which leave the result usable.
 * Expected page text is in code page 437, whatever the source's encoding.
 */
#include "tools/helpc/help_compiler.h"

#include <gtest/gtest.h>

#include "kit/help_file.h"

namespace helpc {
namespace {

// The encoded bytes of one index record, for building an expected file by hand. `copy` does not
// check the room in `r.name`, so `name` must fit it.
std::string record(std::int16_t category, std::string_view name, std::int32_t offset) {
    kit::HelpIndexRecord r;
    r.category = category;
    name.copy(r.name.data(), name.size());
    r.offset = offset;
    const auto bytes = kit::encode_help_index_record(r);
    return {bytes.begin(), bytes.end()};
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. After a failed compile the test goes on with an empty file, and the
// first error's message is in the failure.
kit::HelpFile compiled(std::string_view source, const CompileOptions& options = {}) {
    const CompileResult result = compile_help_source(source, options);
    EXPECT_TRUE(result.ok()) << (result.errors.empty() ? "" : result.errors[0].message);
    return kit::HelpFile::from_bytes(result.help_file);
}

// A missing category comes back as a line that says so, which makes the caller's comparison fail
// with the reason in view. `in_reference` goes through to read_page, which takes it by the
// caller's variable, so a caller can carry it from page to page.
std::vector<std::string> page_lines(const kit::HelpFile& file, int category, int page,
                                    bool& in_reference) {
    const auto start = file.find_category(category);
    if (!start) return {"(category " + std::to_string(category) + " not found)"};
    return file.read_page(file.locate_page(*start, page), in_reference).lines;
}

std::vector<std::string> page_lines(const kit::HelpFile& file, int category, int page = 0) {
    bool in_reference = false;
    return page_lines(file, category, page, in_reference);
}

using Lines = std::vector<std::string>;

// The texts begin after the 3 bytes of "*I\n" and three records of 36 bytes, the end record
// included: 3 + 108 = 111. "Hello\n*E\n" takes 9 bytes, so the second category starts at 120. The
// end record has category 0, an empty name and offset -1. A category holding only "*P" is kept,
// without a warning.
TEST(HelpCompiler, WritesMarkerIndexEndRecordAndTexts) {
    const CompileResult result = compile_help_source("*C 3 Three\nHello\n*C -1 Minus One\n*P\n");
    ASSERT_TRUE(result.ok());
    const std::int32_t texts = 3 + 3 * 36;
    EXPECT_EQ(result.help_file, "*I\n" + record(3, "Three", texts) +
                                    record(-1, "Minus One", texts + 9) + record(0, "", -1) +
                                    "Hello\n*E\n" + "*P\n*E\n");
    EXPECT_TRUE(result.warnings.empty());
}

// The source mixes what the compiler must even out: a blank line before the first header, CRLF and
// LF line ends, a lower-case "*p" and a doubled caret that stands for one.
TEST(HelpCompiler, CompiledFileReadsBackPageByPage) {
    const kit::HelpFile file = compiled(
        "\n"
        "*C 1 Main Menu\r\n"
        "First page, a^^b.\r\n"
        "*p\n"
        "Second page: 400 \xC2\xB5s, \xE2\x94\x80.\n"
        "\n"
        "\n"
        "*C 2 Other\n"
        "Other text.\n");
    EXPECT_EQ(page_lines(file, 1, 0), Lines{"First page, a^b.\n"});
    // Trailing blank lines of a category go; UTF-8 becomes code page 437.
    EXPECT_EQ(page_lines(file, 1, 1), Lines{"Second page: 400 \xE6s, \xC4.\n"});
    // There are only pages 0 and 1; asking for page 2 gives the last one again.
    EXPECT_EQ(page_lines(file, 1, 2), page_lines(file, 1, 1));
    EXPECT_EQ(page_lines(file, 2), Lines{"Other text.\n"});
    // Names are found whatever their case.
    EXPECT_EQ(file.find_name("main menu"), file.find_category(1));
}

TEST(HelpCompiler, CrossReferencesAndUnpairedCaretsReachTheReader) {
    const CompileResult result = compile_help_source(
        "*C 1 Main\n"
        "See ^Other^ or go ^on\n"
        "to here^ now.\n"
        "*C 2 Other\n"
        "Back to ^main^.\n");
    ASSERT_TRUE(result.ok());
    const kit::HelpFile file = kit::HelpFile::from_bytes(result.help_file);
    bool in_reference = false;
    // The category's first page starts at the category's own offset, so its position is given
    // directly as page 0.
    const kit::HelpPage page = file.read_page({0, *file.find_category(1)}, in_reference);
    // Carets are taken out of the shown text, and a reference's column counts without them:
    // "Other" stands at 4, after "See ". The caret before "on" has no partner on its line, so the
    // reference is still open when the next line starts and "to here" becomes a keyword at column
    // 0.
    EXPECT_EQ(page.lines, (Lines{"See Other or go on\n", "to here now.\n"}));
    EXPECT_EQ(page.references, (std::vector<kit::HelpCrossReference>{{0, 4, "Other"},
                                                                      {1, 0, "to here"}}));
    EXPECT_EQ(file.find_name(page.references[0].keyword), file.find_category(2));
    // The unpaired caret is worth a warning; so is the keyword it makes.
    ASSERT_EQ(result.warnings.size(), 2u);
    // Lines count from 1 with the header included, so the caret is on 2 and the keyword on 3.
    // "^main^" in the second category brings no warning, because it matches "Main" in another
    // case.
    EXPECT_EQ(result.warnings[0].line, 2);
    EXPECT_NE(result.warnings[0].message.find("unpaired caret"), std::string::npos);
    EXPECT_EQ(result.warnings[1].line, 3);
    EXPECT_EQ(result.warnings[1].message, "cross-reference \"to here\" names no category");
}

TEST(HelpCompiler, WarnsOfAPageWithMoreReferencesThanItsTable) {
    std::string source = "*C 1 K\n";
    for (int line = 0; line < 4; ++line) source += "^K^ ^K^ ^K^ ^K^ ^K^ ^K^ ^K^ ^K^\n";
    source += "*P\n^K^\n";
    const CompileResult result = compile_help_source(source);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].line, 1);
    EXPECT_EQ(result.warnings[0].message,
              "page has 32 cross-references; only the first 30 can be picked");
}

// Both limits are met exactly: 78 micro signs are 156 bytes of UTF-8 but 78 characters, and the
// name has the full 29.
TEST(HelpCompiler, LineLimitCountsCharactersNotBytes) {
    const std::string micro = "\xC2\xB5";
    std::string wide;
    for (int i = 0; i < 78; ++i) wide += micro;
    const kit::HelpFile file = compiled("*C 1 " + std::string(29, 'n') + "\n" + wide + "\n");
    EXPECT_EQ(page_lines(file, 1), Lines{std::string(78, '\xE6') + "\n"});
    EXPECT_TRUE(file.find_name(std::string(29, 'N')));
}

// These three bytes are no valid UTF-8 by themselves, so the source compiles only if the option
// turns the conversion off.
TEST(HelpCompiler, Cp437SourceIsTakenAsItIs) {
    const kit::HelpFile file = compiled("*C 1 One\n\xB0\xB1\xB2\n", {.source_is_cp437 = true});
    EXPECT_EQ(page_lines(file, 1), Lines{"\xB0\xB1\xB2\n"});
}

// One faulty source with the single error it must give; `line` is 0 when the error belongs to the
// source as a whole.
struct RefusedCase {
    const char* name;
    std::string source;
    int line;
    std::string message;
};

// Cases are named by their name alone in test listings.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class HelpCompilerRefuses : public testing::TestWithParam<RefusedCase> {};

// Exactly one error is asked for, so a single mistake must not set off further messages about the
// same source.
TEST_P(HelpCompilerRefuses, NamesTheLineAndWritesNothing) {
    const RefusedCase& c = GetParam();
    const CompileResult result = compile_help_source(c.source);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].line, c.line);
    EXPECT_EQ(result.errors[0].message, c.message);
    EXPECT_TRUE(result.help_file.empty());
}

// The limits are tried one step beyond what is allowed: 79 characters against 78, 30 against 29,
// 32768 against 32767. The NUL case gives its length, 9 + 4 = 13 bytes, because the string would
// otherwise end at the NUL. The lambda puts each case's name into the test's name, so names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, HelpCompilerRefuses,
    testing::Values(
        RefusedCase{"DuplicateNumber", "*C 1 One\ntext\n*C 1 Two\n", 3,
                    "category number 1 was already given on line 1"},
        RefusedCase{"DuplicateNameInOtherCase", "*C 1 Main Menu\n*C 2 MAIN menu\n", 2,
                    "category name \"MAIN menu\" was already given on line 1"},
        RefusedCase{"LineOver78", "*C 1 One\n" + std::string(79, 'x') + "\n", 2,
                    "line is 79 characters long; at most 78 fit"},
        RefusedCase{"TextBeforeTheFirstHeader", "\nstray\n*C 1 One\n", 2,
                    "text before the first \"*C\" line"},
        RefusedCase{"HeaderWithoutName", "*C 5\n", 1, "a category header is \"*C <number> <name>\""},
        RefusedCase{"NumberOutOfRange", "*C 32768 Big\n", 1,
                    "category number \"32768\" is not a whole number from -32768 to 32767"},
        RefusedCase{"NumberNotANumber", "*c x1 Name\n", 1,
                    "category number \"x1\" is not a whole number from -32768 to 32767"},
        RefusedCase{"NameOver29", "*C 1 " + std::string(30, 'n') + "\n", 1,
                    "category name \"" + std::string(30, 'n') + "\" is longer than 29 characters"},
        RefusedCase{"EndMarker", "*C 1 One\n*e\n", 2,
                    "a line beginning with \"*E\" would end the category early; each category "
                    "ends where the next \"*C\" line begins"},
        RefusedCase{"BadUtf8", "*C 1 One\nbad \xC3(\n", 2,
                    "not valid UTF-8 (use --cp437 for a code page 437 source)"},
        RefusedCase{"NoCp437Form", "*C 1 One\n\xE2\x82\xAC 5\n", 2,
                    "character U+20AC has no code page 437 form"},
        RefusedCase{"Nul", std::string("*C 1 One\na\0b\n", 13), 2, "line holds a NUL character"},
        RefusedCase{"NoCategory", "\n\n", 0,
                    "no category: a help source begins with a line \"*C <number> <name>\""}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return p.param.name; });

TEST(HelpCompiler, ReportsEveryBadLine) {
    const CompileResult result =
        compile_help_source("*C 1 One\n*C 1 Two\n" + std::string(80, 'x') + "\n*C 2 one\n");
    ASSERT_EQ(result.errors.size(), 3u);
    EXPECT_EQ(result.errors[0].line, 2);
    EXPECT_EQ(result.errors[1].line, 3);
    EXPECT_EQ(result.errors[2].line, 4);
}

}  // namespace
}  // namespace helpc
