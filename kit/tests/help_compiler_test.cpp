/*
 * Compiles small help sources held in memory and checks the bytes, the warnings and the error
 * texts that come out. Layout is checked against index records built here; other tests read the
 * compiled bytes back through HelpFile, so that compiler and reader are tested against each other.
 * A failed compile yields one error text that names each place by source name and line, with
 * warnings ahead of errors. Warnings alone do not stop a compile.
 */
#include "kit/help_compiler.h"

#include <gtest/gtest.h>

#include <sstream>

#include "kit/help_file.h"

namespace kit {
namespace {

// The source name is what messages begin with. The code page option is left out, so sources are
// read as UTF-8 unless a test passes its own options.
const HelpCompileOptions options{.source_name = "help.txt"};

posix::Result<CompiledHelp> compile(std::string_view source) { return compile_help_source(source, options); }

// Builds the expected bytes of one index entry. The name must fit r.name, because copy knows
// nothing of the array's size. The result is made from a byte range, not a C string, so zero bytes
// inside the record survive.
std::string record(std::int16_t category, std::string_view name, std::int32_t offset) {
    HelpIndexRecord r;
    r.category = category;
    name.copy(r.name.data(), name.size());
    r.offset = offset;
    const auto bytes = encode_help_index_record(r);
    return {bytes.begin(), bytes.end()};
}

HelpFile compiled(std::string_view source, const HelpCompileOptions& given = options) {
    const auto result = compile_help_source(source, given);
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure the
    // test goes on with an empty file instead of reading a result that is not there.
    EXPECT_TRUE(result) << result.error();
    return HelpFile::from_bytes(result ? result->help_file : std::string());
}

std::vector<std::string> page_lines(const HelpFile& file, int category, int page,
                                    bool& in_reference) {
    const auto start = file.find_category(category);
    // A missing category becomes a line of text, so the comparison in the test fails with a
    // readable message and the empty optional is never dereferenced.
    if (!start) return {"(category " + std::to_string(category) + " not found)"};
    return file.read_page(file.locate_page(*start, page), in_reference).lines;
}

// For tests that do not care whether a page ends inside a cross-reference: reading starts outside
// one, and the final state is dropped.
std::vector<std::string> page_lines(const HelpFile& file, int category, int page = 0) {
    bool in_reference = false;
    return page_lines(file, category, page, in_reference);
}

using Lines = std::vector<std::string>;

TEST(HelpCompiler, WritesMarkerIndexEndRecordAndTexts) {
    const auto result = compile("*C 3 Three\nHello\n*C -1 Minus One\n*P\n");
    ASSERT_TRUE(result) << result.error();
    // The texts begin after the three bytes of "*I\n" and three records of 36 bytes, two
    // categories and the end record: 3 + 108 = 111. The first text takes nine bytes, "Hello\n" and
    // "*E\n", so the second starts at 120. Records keep the order of the source and are not sorted
    // by number.
    const std::int32_t texts = 3 + 3 * 36;
    EXPECT_EQ(result->help_file, "*I\n" + record(3, "Three", texts) +
                                    record(-1, "Minus One", texts + 9) + record(0, "", -1) +
                                    "Hello\n*E\n" + "*P\n*E\n");
    EXPECT_TRUE(result->warnings.empty());
}

TEST(HelpCompiler, CompiledFileReadsBackPageByPage) {
    const HelpFile file = compiled(
        "\n"
        "*C 1 Main Menu\r\n"
        "First page, a^^b.\r\n"
        "*p\n"
        "Second page: 400 \xC2\xB5s, \xE2\x94\x80.\n"
        "\n"
        "\n"
        "*C 2 Other\n"
        "Other text.\n");
    // The blank line before the first header is allowed, the carriage return is dropped, and a
    // doubled caret is shown as one.
    EXPECT_EQ(page_lines(file, 1, 0), Lines{"First page, a^b.\n"});
    // Trailing blank lines of a category go; UTF-8 becomes code page 437.
    EXPECT_EQ(page_lines(file, 1, 1), Lines{"Second page: 400 \xE6s, \xC4.\n"});
    // Asking for a page past the last one gives the last one.
    EXPECT_EQ(page_lines(file, 1, 2), page_lines(file, 1, 1));
    EXPECT_EQ(page_lines(file, 2), Lines{"Other text.\n"});
    EXPECT_EQ(file.find_name("main menu"), file.find_category(1));
}

TEST(HelpCompiler, CrossReferencesAndUnpairedCaretsReachTheReader) {
    const auto result = compile(
        "*C 1 Main\n"
        "See ^Other^ or go ^on\n"
        "to here^ now.\n"
        "*C 2 Other\n"
        "Back to ^main^.\n"
        "*C 3 To Here\n"
        "Here.\n");
    ASSERT_TRUE(result) << result.error();
    const HelpFile file = HelpFile::from_bytes(result->help_file);
    bool in_reference = false;
    const HelpPage page = file.read_page({0, *file.find_category(1)}, in_reference);
    EXPECT_EQ(page.lines, (Lines{"See Other or go on\n", "to here now.\n"}));
    EXPECT_EQ(page.references, (std::vector<HelpCrossReference>{{0, 4, "Other"},
                                                                      {1, 0, "to here"}}));
    EXPECT_EQ(file.find_name(page.references[0].keyword), file.find_category(2));
    EXPECT_EQ(file.find_name(page.references[1].keyword), file.find_category(3));
    // The unpaired caret is worth a warning, even where the keyword it
    // makes happens to name a category.
    ASSERT_EQ(result->warnings.size(), 1u);
    EXPECT_TRUE(result->warnings[0].starts_with("help.txt:2: warning: unpaired caret")) << result->warnings[0];
}

TEST(HelpCompiler, WarnsOfTextTheHelpWindowCannotShowWhole) {
    // 62 columns and 16 rows fit; a TAB counts to its stop, an escape
    // sequence and the carets of a reference take no room.
    const std::string fits = std::string(54, 'a') + "\tbcdef" + "\x1b" "A" "\x4f" + "^^";
    const std::string tab_too_far = std::string(60, 'a') + "\tb";
    std::string source = "*C 1 One\n" + fits + "\n^" + std::string(62, 'r') + "^\n";
    // Fourteen more lines fill the first page to exactly 16 rows, so it draws no warning. The
    // second page also has 16 lines, but its first one wraps onto two rows, which makes 17.
    for (int line = 2; line < 16; ++line) source += "line\n";
    source += "*P\n" + tab_too_far + "\n";
    for (int line = 1; line < 16; ++line) source += "line\n";
    // The last caret is cut off because this function is given the line as shown, where the pair
    // is already a single character.
    EXPECT_EQ(help_line_columns(fits.substr(0, fits.size() - 1)), 62);
    const auto result = compile_help_source(source, options);
    // The reference is refused, and what is only worth a warning is said
    // first.
    ASSERT_FALSE(result);
    const std::string expected =
        "help.txt:19: warning: line is 65 columns wide as shown; the help window is 62 wide, so it wraps\n"
        "help.txt:18: warning: page takes 17 rows; the help window shows 16 before its first lines scroll out of view\n"
        "help.txt:3: error: cross-reference \"" + std::string(62, 'r') + "\" names no category";
    EXPECT_EQ(result.error(), expected);
}

TEST(HelpCompiler, WarnsOfAPageWithMoreReferencesThanItsTable) {
    std::string source = "*C 1 K\n";
    // Four lines of eight make 32 references, two over the limit. The single one on the next page
    // shows that the count starts again with each page.
    for (int line = 0; line < 4; ++line) source += "^K^ ^K^ ^K^ ^K^ ^K^ ^K^ ^K^ ^K^\n";
    source += "*P\n^K^\n";
    const auto result = compile(source);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->warnings,
              std::vector<std::string>{"help.txt:1: warning: page has 32 cross-references; only the first 30 can be picked"});
}

TEST(HelpCompiler, LineLimitCountsCharactersNotBytes) {
    const std::string micro = "\xC2\xB5";
    std::string wide;
    // 78 characters but 156 bytes, so a limit counted in bytes would refuse the line. The width
    // warning it earns does not stop the compile.
    for (int i = 0; i < 78; ++i) wide += micro;
    const HelpFile file = compiled("*C 1 " + std::string(29, 'n') + "\n" + wide + "\n");
    EXPECT_EQ(page_lines(file, 1), Lines{std::string(78, '\xE6') + "\n"});
    EXPECT_TRUE(file.find_name(std::string(29, 'N')));
}

TEST(HelpCompiler, Cp437SourceIsTakenAsItIs) {
    // These three bytes are not valid UTF-8, so without the option the source would be refused.
    const HelpFile file = compiled("*C 1 One\n\xB0\xB1\xB2\n", {.source_name = "help.txt", .source_is_cp437 = true});
    EXPECT_EQ(page_lines(file, 1), Lines{"\xB0\xB1\xB2\n"});
}

// One source that must be refused, with the complete error text expected. The source is a
// std::string so that it can hold a NUL.
struct RefusedCase {
    const char* name;
    std::string source;
    std::string message;
};

// Cases are named by their name alone in test listings.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class HelpCompilerRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(HelpCompilerRefuses, NamesTheLineAndWritesNothing) {
    const RefusedCase& c = GetParam();
    const auto result = compile(c.source);
    // Stops the test here if the compile succeeds, as there is then no error to compare.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
}

// The limits are tried just past their ends: 79 characters where 78 fit, a name of 30 where 29
// fit, and 32768, one above the largest 16-bit number. Lower-case "*c" and "*e" count as markers
// too. The NUL case gives its length, 9 + 4 = 13, because a plain literal would end at the NUL.
// The names become parts of test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Sources, HelpCompilerRefuses,
    testing::Values(
        RefusedCase{"DuplicateNumber", "*C 1 One\ntext\n*C 1 Two\n",
                    "help.txt:3: error: category number 1 was already given on line 1"},
        RefusedCase{"DuplicateNameInOtherCase", "*C 1 Main Menu\n*C 2 MAIN menu\n",
                    "help.txt:2: error: category name \"MAIN menu\" was already given on line 1"},
        RefusedCase{"LineOver78", "*C 1 One\n" + std::string(79, 'x') + "\n",
                    "help.txt:2: error: line is 79 characters long; at most 78 fit"},
        RefusedCase{"TextBeforeTheFirstHeader", "\nstray\n*C 1 One\n",
                    "help.txt:2: error: text before the first \"*C\" line"},
        RefusedCase{"HeaderWithoutName", "*C 5\n",
                    "help.txt:1: error: a category header is \"*C <number> <name>\""},
        RefusedCase{"NumberOutOfRange", "*C 32768 Big\n",
                    "help.txt:1: error: category number \"32768\" is not a whole number from -32768 to 32767"},
        RefusedCase{"NumberNotANumber", "*c x1 Name\n",
                    "help.txt:1: error: category number \"x1\" is not a whole number from -32768 to 32767"},
        RefusedCase{"NameOver29", "*C 1 " + std::string(30, 'n') + "\n",
                    "help.txt:1: error: category name \"" + std::string(30, 'n') +
                        "\" is longer than 29 characters"},
        RefusedCase{"EndMarker", "*C 1 One\n*e\n",
                    "help.txt:2: error: a line beginning with \"*E\" would end the category early; "
                    "each category ends where the next \"*C\" line begins"},
        RefusedCase{"BadUtf8", "*C 1 One\nbad \xC3(\n",
                    "help.txt:2: error: not valid UTF-8 (use --cp437 for a code page 437 source)"},
        RefusedCase{"NoCp437Form", "*C 1 One\n\xE2\x82\xAC 5\n",
                    "help.txt:2: error: character U+20AC has no code page 437 form"},
        RefusedCase{"Nul", std::string("*C 1 One\na\0b\n", 13), "help.txt:2: error: line holds a NUL character"},
        RefusedCase{"ReferenceToNoName", "*C 1 One\nSee ^One^,\nnot ^Two^.\n",
                    "help.txt:3: error: cross-reference \"Two\" names no category"},
        // The source as a whole has no line to name.
        RefusedCase{"NoCategory", "\n\n",
                    "help.txt: error: no category: a help source begins with a line \"*C <number> <name>\""}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return p.param.name; });

TEST(HelpCompiler, ReportsEveryBadLine) {
    // A bad reference is found by a later check than the rest, and still
    // named in its place.
    const auto result = compile("*C 1 One\n*C 1 Two\n^Three^\n" + std::string(80, 'x') + "\n*C 2 one\n");
    ASSERT_FALSE(result);
    std::istringstream lines(result.error());
    std::vector<std::string> places;
    // Keeps the part before " error: ", such as "help.txt:2:", so the test depends on places and
    // their order, not on wording. A line without that text would be kept whole and fail the
    // comparison.
    for (std::string line; std::getline(lines, line);) places.push_back(line.substr(0, line.find(" error: ")));
    EXPECT_EQ(places, (std::vector<std::string>{"help.txt:2:", "help.txt:3:", "help.txt:4:", "help.txt:5:"}));
}

}  // namespace
}  // namespace kit
