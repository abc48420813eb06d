/*
 * Checks how a help file is decoded, mostly on files put together in memory by help_file_bytes()
 * and handed to HelpFile::from_bytes(). A look-up by number or name gives a byte offset,
 * locate_page() turns that offset and a page number into a page start, and read_page() returns the
 * lines and cross-references found there. The caller owns the in_reference flag and passes it from
 * read to read, so a caret left open on one page affects the next page read. The last two tests go
 * through HelpFile::open() with real files in a temporary folder.
 */
#include "kit/help_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_folder.h"

namespace kit {

// Found by argument-dependent look-up, so it lives beside the type.
void PrintTo(const HelpCrossReference& r, std::ostream* os) {
    *os << "{" << r.line << "," << r.column << ",\"" << r.keyword << "\"}";
}

namespace {

// The text must bring its own line ends and its *P and *E lines, as help_file_bytes() adds none.
// Without *E, reading would run on into the text of the next entry.
struct Entry {
    std::int16_t category;
    std::string name;
    std::string text;  // the category's lines as they lie in the file
};

std::string record_bytes(std::int16_t category, std::string_view name, std::int32_t offset) {
    HelpIndexRecord record;
    record.category = category;
    // Copies at most the size of the field and adds no NUL, so a name that fills the field has no
    // terminator. Shorter names rely on the record starting out zeroed.
    name.copy(record.name.data(), std::min(name.size(), record.name.size()));
    record.offset = offset;
    const auto bytes = encode_help_index_record(record);
    return {bytes.begin(), bytes.end()};
}

// A help file laid out as the compiler lays it out: marker, index, end
// record, then the texts in the order given.
std::string help_file_bytes(const std::vector<Entry>& entries, std::string marker = "*I\n") {
    std::string index;
    std::string texts;
    // Offsets count from the start of the file, so the size of the index must be known before the
    // first record is written. The one extra record is the end record: with the marker "*I\n" and
    // two entries the texts start at 3 + 36 * 3 = 111.
    const std::size_t texts_start = marker.size() + help_index_record_size * (entries.size() + 1);
    for (const Entry& entry : entries) {
        // The offset is taken before the entry's text is appended, while texts.size() is still the
        // place where that text will begin.
        index += record_bytes(entry.category, entry.name,
                              static_cast<std::int32_t>(texts_start + texts.size()));
        texts += entry.text;
    }
    index += record_bytes(0, "", help_index_end);
    return marker + index + texts;
}

HelpPage first_page(const HelpFile& file, std::int64_t start) {
    // Starts outside a reference and throws the final state away, so this helper suits only tests
    // that don't follow carets from one page to the next.
    bool in_reference = false;
    return file.read_page({0, start}, in_reference);
}

TEST(HelpIndexRecord, LaysOutLittleEndianWithoutPadding) {
    // A negative category and an offset with four different bytes make a wrong sign or byte order
    // visible: -2 is stored as FE FF and 0x12345678 as 78 56 34 12. The offset sits at byte 32,
    // after 2 bytes of category and 30 of name.
    const std::string bytes = record_bytes(-2, "Vendor ID", 0x12345678);
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFE\xFF", 2));
    // The length is given because the literal holds a NUL, at which a plain conversion to
    // std::string would stop.
    EXPECT_EQ(bytes.substr(2, 10), std::string("Vendor ID\0", 10));
    EXPECT_EQ(bytes.substr(32), "\x78\x56\x34\x12");

    std::array<std::uint8_t, 36> raw;
    // The array has room for exactly 36 bytes. The ASSERT on the size above keeps this copy from
    // running past its end.
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    const HelpIndexRecord back = decode_help_index_record(raw);
    EXPECT_EQ(back.category, -2);
    EXPECT_EQ(back.name_text(), "Vendor ID");
    EXPECT_EQ(back.offset, 0x12345678);
}

TEST(HelpIndexRecord, NameEndsAtItsNulOrAtTheEndOfTheField) {
    HelpIndexRecord record;
    // Bytes after the NUL are left in the field on purpose: they must not become part of the name.
    const std::string with_nul("ab\0cd", 5);
    with_nul.copy(record.name.data(), with_nul.size());
    EXPECT_EQ(record.name_text(), "ab");
    // With all 30 bytes used there is no NUL to find, so name_text() has to stop at the end of the
    // field.
    record.name.fill('x');
    EXPECT_EQ(record.name_text(), std::string(30, 'x'));
}

TEST(HelpFile, FindsCategoriesByNumberAndByNameInAnyCase) {
    const HelpFile file = HelpFile::from_bytes(help_file_bytes({
        {1, "Main Menu", "Main.\n*E\n"},
        {8, "Vendor ID", "Vendor.\n*E\n"},
        {8, "Second Eight", "Never shown.\n*E\n"},
    }));
    ASSERT_TRUE(file.has_index());
    ASSERT_TRUE(file.find_category(8));
    // Two records carry the number 8, and the first one in the index wins.
    EXPECT_EQ(first_page(file, *file.find_category(8)).lines,
              std::vector<std::string>{"Vendor.\n"});
    // Both sides are optional offsets, so this says that the name, whatever its case, leads to the
    // same place as the number.
    EXPECT_EQ(file.find_name("vENDOR id"), file.find_category(8));
    EXPECT_EQ(first_page(file, *file.find_name("main menu")).lines,
              std::vector<std::string>{"Main.\n"});
    EXPECT_FALSE(file.find_category(2));
    // The beginning of a name is not enough; the whole name has to match.
    EXPECT_FALSE(file.find_name("Vendor"));
    // The duplicate 8 is kept in the index although a look-up by number never reaches it, and the
    // end record is not counted.
    EXPECT_EQ(file.index().size(), 3u);
}

TEST(HelpFile, IndexMarkerIsCaseBlindAndMustFitOneLineRead) {
    const std::vector<Entry> entries = {{3, "Three", "Text.\n"}};
    // Text after the marker and a CR before the LF are both allowed. The index begins right after
    // the LF, so find_category() succeeds only if the whole line was skipped.
    EXPECT_TRUE(HelpFile::from_bytes(help_file_bytes(entries, "*i any comment\r\n")).find_category(3));
    EXPECT_FALSE(HelpFile::from_bytes(help_file_bytes(entries, "I*\n")).find_category(3));
    // The marker counts only on the very first line.
    EXPECT_FALSE(HelpFile::from_bytes(help_file_bytes(entries, "\n*I\n")).find_category(3));
    // 78 characters and the LF fill one read; one more and the line does not end.
    EXPECT_TRUE(HelpFile::from_bytes(help_file_bytes(entries, "*I" + std::string(76, '-') + "\n"))
                    .find_category(3));
    // Here 2 + 77 = 79 characters use up the read before the LF is reached. The file then counts
    // as having no index at all, rather than one read from the wrong position.
    const HelpFile long_marker =
        HelpFile::from_bytes(help_file_bytes(entries, "*I" + std::string(77, '-') + "\n"));
    EXPECT_FALSE(long_marker.has_index());
    EXPECT_FALSE(long_marker.find_category(3));
    EXPECT_TRUE(long_marker.index().empty());
}

TEST(HelpFile, EndRecordStopsTheIndexEvenWithRecordsAfterIt) {
    std::string bytes = "*I\n" + record_bytes(1, "One", 200) + record_bytes(0, "", -1) +
                        record_bytes(2, "Two", 200);
    // The index takes 3 + 3 * 36 = 111 bytes, so the file is lengthened to 220 to put offset 200
    // inside it. "Two" is then missing only because of the end record, not because of a bad
    // offset.
    bytes.resize(220, '\n');
    const HelpFile file = HelpFile::from_bytes(bytes);
    EXPECT_TRUE(file.find_category(1));
    EXPECT_FALSE(file.find_category(2));
    EXPECT_FALSE(file.find_name("Two"));
    EXPECT_EQ(file.index().size(), 1u);
}

TEST(HelpFile, RecordsPointingOutsideTheFileAreNotFound) {
    const std::string index = "*I\n" + record_bytes(1, "Past", 10'000) +
                              record_bytes(2, "Negative", -7) + record_bytes(3, "End", 111) +
                              record_bytes(4, "Beyond end", 112);
    // The marker and four records make 3 + 4 * 36 = 147 bytes. The offsets 111 and 112 above are
    // chosen for the shorter file below, which is cut after the third record.
    ASSERT_EQ(index.size(), 147u);
    // No end record: the index runs to the end of the file, whose last
    // bytes are a record cut short.
    const HelpFile file = HelpFile::from_bytes(index + "short");
    EXPECT_FALSE(file.find_category(1));
    EXPECT_FALSE(file.find_name("negative"));
    // A record may point at the very end: its category is one empty page.
    const HelpFile at_end = HelpFile::from_bytes(index.substr(0, 111));
    // The file is 111 bytes long and the record points at 111, so an offset equal to the size is
    // still accepted.
    ASSERT_TRUE(at_end.find_category(3));
    const HelpPage page = first_page(at_end, *at_end.find_category(3));
    EXPECT_TRUE(page.lines.empty());
    EXPECT_TRUE(page.last);
    // The record cut off with the file is no record.
    EXPECT_FALSE(at_end.find_category(4));
}

TEST(HelpFile, EveryCutOfAFileReadsSafely) {
    const std::string whole = help_file_bytes({
        {1, "One", "See ^Two^ and a^^b.\n*P\nPage ^two\n*E\n"},
        {2, "Two", "there^.\n*p\nlast\n"},
    });
    // The second text starts at 111 + 36 = 147: marker and index first, then the 36 bytes of the
    // first text.
    const auto second = HelpFile::from_bytes(whole).find_category(2);
    ASSERT_TRUE(second);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const HelpFile file = HelpFile::from_bytes(whole.substr(0, length));
        bool in_reference = false;
        for (int number : {1, 2}) {
            const auto start = file.find_category(number);
            // A short cut may have lost the record, or the place it points to, and then there is
            // no page to read.
            if (!start) continue;
            // Each category has two pages, so target 2 also asks for one past the last. What is
            // read doesn't matter here, only that the calls return for any cut.
            for (int target = 0; target < 3; ++target) {
                file.read_page(file.locate_page(*start, target), in_reference);
            }
        }
        // Category 2 must appear exactly when the file reaches its first byte. Its record is
        // complete at 75 bytes already, but stays unfound until the length is 147, where its page
        // is still empty.
        EXPECT_EQ(file.find_category(2).has_value(), std::int64_t(length) >= *second)
            << "cut at " << length;
    }
}

// The target is the page asked for and reached is the page expected back. They differ when the
// target lies before the first page or after the last.
struct PageCase {
    const char* name;
    std::string text;
    int target;
    int reached;
    bool last;
    std::vector<std::string> lines;
};

// Cases are named by their name alone in test listings.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class HelpPages : public testing::TestWithParam<PageCase> {};

TEST_P(HelpPages, LocatesAndReadsThePage) {
    const PageCase& c = GetParam();
    const HelpFile file = HelpFile::from_bytes(help_file_bytes({{1, "One", c.text}}));
    const auto start = file.find_category(1);
    ASSERT_TRUE(start);
    const HelpFile::PageStart page_start = file.locate_page(*start, c.target);
    // The number is checked here and again on the page read, since locate_page() settles it and
    // read_page() has to pass it on.
    EXPECT_EQ(page_start.number, c.reached);
    bool in_reference = false;
    const HelpPage page = file.read_page(page_start, in_reference);
    EXPECT_EQ(page.number, c.reached);
    EXPECT_EQ(page.last, c.last);
    EXPECT_EQ(page.lines, c.lines);
}

// Mixes the forms a marker may take: upper and lower case, and a comment after *p. The line after
// *e must never show up, and the CR after "one" belongs to the text.
const std::string three_pages = "zero\n*P\none\r\n*p page break comment\ntwo\n*e\nafter end\n";

// One read takes at most 79 characters, so the line of 100 x's comes back as 79 and then 21 with
// the LF. The name given to each case becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, HelpPages,
    testing::Values(
        PageCase{"NoPageBreakIsOneLastPage", "a\nb\n*E\n", 0, 0, true, {"a\n", "b\n"}},
        PageCase{"NextPageOfOnePageStays", "a\n*E\n", 1, 0, true, {"a\n"}},
        PageCase{"BeforeTheFirstPageStays", three_pages, -1, 0, false, {"zero\n"}},
        PageCase{"MiddlePageKeepsItsCr", three_pages, 1, 1, false, {"one\r\n"}},
        PageCase{"LowerCaseMarkers", three_pages, 2, 2, true, {"two\n"}},
        PageCase{"PastTheLastGivesTheLast", three_pages, 9, 2, true, {"two\n"}},
        PageCase{"EndOfFileEndsTheCategory", "a\n*P\nb", 5, 1, true, {"b"}},
        PageCase{"PageBreakAtTheEndLeavesAnEmptyPage", "a\n*P\n", 1, 1, true, {}},
        PageCase{"LongLineIsReadInTwo", std::string(100, 'x') + "\n", 0, 0, true,
                 {std::string(79, 'x'), std::string(21, 'x') + "\n"}}),
    [](const testing::TestParamInfo<PageCase>& p) { return p.param.name; });

// The two flags are the caret state before and after the line: true means that a reference has
// been opened and not yet closed.
struct CaretCase {
    const char* name;
    std::string line;
    bool in_reference_before;
    std::string shown;
    std::vector<HelpCrossReference> references;
    bool in_reference_after;
};

// Cases are named by their name alone in test listings.
void PrintTo(const CaretCase& c, std::ostream* os) { *os << c.name; }

class HelpCarets : public testing::TestWithParam<CaretCase> {};

TEST_P(HelpCarets, ResolvesCaretsAndPlacesKeywords) {
    const CaretCase& c = GetParam();
    HelpPage page;
    // With a line already on the page the tested one gets index 1, so the references must take
    // their line number from the page and not start at 0.
    page.lines.push_back("earlier line\n");
    bool in_reference = c.in_reference_before;
    add_help_text_line(page, c.line, in_reference);
    ASSERT_EQ(page.lines.size(), 2u);
    EXPECT_EQ(page.lines[1], c.shown);
    EXPECT_EQ(page.references, c.references);
    EXPECT_EQ(in_reference, c.in_reference_after);
}

// Columns count the characters shown, with the carets gone: in "^a^ ^bc^" the second keyword
// stands at 2. In "^a^^b^" the pair writes a caret at column 1 and the keyword starts afresh
// behind it, leaving only "b" at column 2. A caret that closes at once, as in "^x" with the state
// carried in, gives no reference.
INSTANTIATE_TEST_SUITE_P(
    Carets, HelpCarets,
    testing::Values(
        CaretCase{"PairIsOneCaret", "a^^b\n", false, "a^b\n", {}, false},
        CaretCase{"Keyword", "See ^Vendor ID^ now\n", false, "See Vendor ID now\n",
                  {{1, 4, "Vendor ID"}}, false},
        CaretCase{"TwoKeywords", "^a^ ^bc^\n", false, "a bc\n", {{1, 0, "a"}, {1, 2, "bc"}}, false},
        CaretCase{"PairInsideKeywordSplitsIt", "^a^^b^\n", false, "a^b\n", {{1, 2, "b"}}, false},
        CaretCase{"UnpairedCaretCarriesOn", "go ^to\n", false, "go to\n", {}, true},
        CaretCase{"CarriedStateMakesTheLineStartAKeyword", "there^ now\n", true, "there now\n",
                  {{1, 0, "there"}}, false},
        CaretCase{"CarriedStateWithNoCaretStaysOn", "plain\n", true, "plain\n", {}, true},
        CaretCase{"EmptyKeywordIsNoReference", "^x\n", true, "x\n", {}, false},
        CaretCase{"TabCountsAsOneCharacter", "\t^Key^\n", false, "\tKey\n", {{1, 1, "Key"}},
                  false},
        CaretCase{"NulIsKeptAsACharacter", std::string("a\0^b^\n", 6), false,
                  std::string("a\0b\n", 4), {{1, 2, "b"}}, false}),
    [](const testing::TestParamInfo<CaretCase>& p) { return p.param.name; });

TEST(HelpFile, CaretStateCarriesAcrossPagesAndCategories) {
    const HelpFile file = HelpFile::from_bytes(help_file_bytes({
        {1, "One", "text ^open\n*P\nclosed^ here ^Two^\n*E\n"},
        {2, "Two", "^unpaired\n*E\n"},
        {3, "Three", "Three^\n"},
    }));
    bool in_reference = false;
    const std::int64_t one = *file.find_category(1);
    // Only read_page() is given the flag; locate_page() passes over pages without touching it. The
    // state therefore depends on the pages read and their order, not on the order in the file.
    const HelpPage page0 = file.read_page(file.locate_page(one, 0), in_reference);
    EXPECT_TRUE(page0.references.empty());
    EXPECT_TRUE(in_reference);
    const HelpPage page1 = file.read_page(file.locate_page(one, 1), in_reference);
    EXPECT_EQ(page1.lines, std::vector<std::string>{"closed here Two\n"});
    // "closed" becomes a keyword because the caret before "open" on the page before was never
    // closed. "Two" follows "closed here ", which is 12 characters long.
    EXPECT_EQ(page1.references,
              (std::vector<HelpCrossReference>{{0, 0, "closed"}, {0, 12, "Two"}}));
    EXPECT_FALSE(in_reference);
    // Follows the reference as a reader would. The page itself is not needed, only the open state
    // that its single caret leaves behind.
    file.read_page({0, *file.find_name(page1.references[1].keyword)}, in_reference);
    ASSERT_TRUE(in_reference);
    const HelpPage three = file.read_page({0, *file.find_category(3)}, in_reference);
    // Read with a fresh flag, the caret after "Three" would open a reference instead of closing
    // one, and there would be no keyword.
    EXPECT_EQ(three.references, (std::vector<HelpCrossReference>{{0, 0, "Three"}}));
}

TEST(HelpFile, PageKeepsThirtyReferencesAndShowsTheRestAsText) {
    std::string text;
    for (int line = 0; line < 4; ++line) {
        // Writes k0 to k39, ten to a line. A line stays at 61 characters or less, below the 79 of
        // one read, so each source line remains one line of the page.
        for (int i = 0; i < 10; ++i) text += "^k" + std::to_string(line * 10 + i) + "^ ";
        text += "\n";
    }
    const HelpFile file = HelpFile::from_bytes(help_file_bytes({{1, "One", text + "*E\n"}}));
    bool in_reference = false;
    const HelpPage page = file.read_page({0, *file.find_category(1)}, in_reference);
    ASSERT_EQ(page.references.size(), help_page_references_max);
    EXPECT_EQ(page.references.back(), (HelpCrossReference{2, 36, "k29"}));
    EXPECT_EQ(page.lines[3], "k30 k31 k32 k33 k34 k35 k36 k37 k38 k39 \n");
    // Past the limit carets are still removed and still switch the state, so the page ends outside
    // a reference.
    EXPECT_FALSE(in_reference);
}

TEST(HelpFile, OpensARegularFileWhole) {
    const test_support::TempFolder folder;
    const std::filesystem::path path = folder.path() / "PROMKIT.HLP";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on hand
    // before open() reads the file.
    std::ofstream(path, std::ios::binary) << help_file_bytes({{7, "Seven", "On disk.\n*E\n"}});

    auto opened = HelpFile::open(path.string());
    ASSERT_TRUE(opened) << opened.error();
    // The file is held whole: it may go once opened.
    std::filesystem::remove(path);
    // Moving the object must take the contents along, because the look-ups below use only the new
    // one.
    const HelpFile moved = std::move(*opened);
    ASSERT_TRUE(moved.find_category(7));
    EXPECT_EQ(first_page(moved, *moved.find_category(7)).lines, std::vector<std::string>{"On disk.\n"});
}

// Nothing but a regular file of a help file's size is taken, and a FIFO
// without a writer must not hang the help key.
TEST(HelpFile, RefusesWhatIsNoHelpFileWithoutWaitingOnIt) {
    const test_support::TempFolder folder;
    const std::string base = folder.path().string();
    ASSERT_EQ(::mkfifo((base + "/FIFO.HLP").c_str(), 0600), 0);
    std::filesystem::create_directory(base + "/DIR.HLP");
    std::ofstream(base + "/HUGE.HLP").close();
    // One byte over the limit is enough to be refused. resize_file() needs an existing file, which
    // is why an empty one is made first.
    std::filesystem::resize_file(base + "/HUGE.HLP", help_file_max_size + 1);  // sparse: costs no disk
    // The messages are the texts expected after the path and a colon. The size in the last one is
    // written out, so it has to change together with help_file_max_size.
    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"NONE.HLP", "No such file or directory"},
        {"FIFO.HLP", "not a regular file"},
        {"DIR.HLP", "is a directory"},
        {"HUGE.HLP", "file is larger than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        const std::string path = base + "/" + c.name;
        const auto opened = HelpFile::open(path);
        EXPECT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error(), path + ": " + c.message);
    }
}

}  // namespace
}  // namespace kit
