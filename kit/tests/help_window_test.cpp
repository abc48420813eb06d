// The help window on small help files made by the help compiler: which
// category it shows, its pages and indicators, cross-references, carets and
// its messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "kit/help.h"
#include "kit/help_compiler.h"
#include "kit/help_file.h"
#include "kit/help/help_category.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "kit/prompts.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "screen/keys.h"
#include "testing/temp_folder.h"

namespace {

using kit_test::KitTest;
using kit_test::same_cells;
using screen::TextScreen;
namespace key = screen::key;

constexpr std::uint8_t window_attr = 0x4E;
constexpr std::uint8_t text_attr = 0x1F;
constexpr std::uint8_t reference_attr = 0x4F;
constexpr std::uint8_t bar_attr = 0x74;
constexpr char border_line = '\xC4';
const std::string plain_indicator(9, border_line);
const std::string pgdn_indicator = std::string(5, border_line) + "PgDn";
const std::string pgup_indicator = std::string(5, border_line) + "PgUp";

// Read by the key wait that the help key interrupts once help has closed.
const std::uint16_t after_help = key::of_char('~');

constexpr const char* help_source =
    "*C 1 Main Menu\n"
    "Main menu help.\n"
    "See ^Second^ and ^Missing^ here.\n"
    "*C 2 Second\n"
    "Second category text.\n"
    "*C 3 Pages\n"
    "Page zero text.\n"
    "*P\n"
    "Page one text.\n"
    "*P\n"
    "Page two text.\n"
    "*C 4 Carets\n"
    "a^^b\n"
    "open ^here\n"
    "there^ and after\n"
    "*C 5 Leads On\n"
    "Leads to ^Pages^.\n"
    "*P\n"
    "Second page of five.\n"
    "*C 6 Plain\n"
    "Just one page.\n"
    "*C 7 Too Far\n"
    "123456789012345678901234567890123456789012345678901234567890^Second^\n"
    "^Plain^\n"
    "*C 8 Tabbed\n"
    "Tab\t^Plain^\n";

// A page of 17 lines: one more line end than the window has rows.
std::string long_page() {
    std::string source = "*C 9 Long\n";
    for (int i = 1; i <= 17; ++i) source += "Line " + std::to_string(i) + "\n";
    return source;
}

// Each test runs in a folder of its own holding the help file, as promkit
// runs where its help file lies.
class HelpWindowTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        install(compiled(help_source + long_page()));
        ASSERT_EQ(kit::help_setup("TEST.HLP", key::f1, window_attr, text_attr, reference_attr, bar_attr,
                                  [this] { on_open(); }),
                  0);
        // The program's own screen under the help window.
        paint_pattern();
    }

    // The window must cope with what the compiler refuses, a reference to
    // a name that no category has, since a help file made some other way
    // can hold one. Those names get categories of their own at the end of
    // the source, and the index is ended before the first of them.
    static std::string compiled(const std::string& source) {
        constexpr std::int16_t first_dangling = 9001;
        auto result = kit::compile_help_source(source + "*C 9001 Missing\n*C 9002 there\n");
        EXPECT_TRUE(result) << result.error();
        if (!result) return {};
        std::string bytes = std::move(result->help_file);
        constexpr std::size_t first_record = 3;  // after the "*I" line
        for (std::size_t at = first_record; at + kit::help_index_record_size <= bytes.size();
             at += kit::help_index_record_size) {
            const std::span<const std::uint8_t, kit::help_index_record_size> in_file(
                reinterpret_cast<const std::uint8_t*>(bytes.data() + at), kit::help_index_record_size);
            kit::HelpIndexRecord record = kit::decode_help_index_record(in_file);
            if (record.category == first_dangling) {
                record.offset = kit::help_index_end;
                const auto end = kit::encode_help_index_record(record);
                bytes.replace(at, end.size(), reinterpret_cast<const char*>(end.data()), end.size());
                return bytes;
            }
        }
        ADD_FAILURE() << "no index record for the dangling names";
        return bytes;
    }
    void install(const std::string& bytes, const std::string& name = "TEST.HLP") {
        std::ofstream(in_folder(name), std::ios::binary) << bytes;
    }

    // Presses the keys inside a key wait of the program; gives the screen
    // as it stood at the wait for each key, and last as it stood once help
    // had closed.
    std::vector<TextScreen> press(std::vector<std::uint16_t> script) {
        script.push_back(after_help);
        display.record_key_waits(true);
        const std::size_t earlier = display.key_wait_screens().size();
        keys(script);
        EXPECT_EQ(kit::read_key(), after_help) << "help took a key too many or too few";
        EXPECT_EQ(display.keys_left(), 0u);
        const auto& all = display.key_wait_screens();
        return {all.begin() + static_cast<std::ptrdiff_t>(earlier), all.end()};
    }

    // A row of the help window's interior, without the blanks it ends in.
    static std::string row(const TextScreen& s, int r) {
        std::string text = s.text(4 + r, 9, 62);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    static std::string indicator(const TextScreen& s) { return s.text(21, 60, 9); }
    static std::uint8_t attr_at(const TextScreen& s, int r, int c) { return s.at(4 + r, 9 + c).attr; }

    virtual void on_open() { opened_with = kit::active_window_handle(); }

    std::string in_folder(const std::string& name) const { return (folder_.path() / name).string(); }

    const test_support::CurrentFolder folder_;
    int opened_with = 0;
};

TEST_F(HelpWindowTest, OpensOverTheScreenAndPutsEverythingBack) {
    kit::help_set_category(6);
    kit::move_cursor_in_window(12, 34);
    const TextScreen before = scr();
    int outer_hot_key = 0;
    kit::bind_hot_key(key::f9, [&outer_hot_key] { ++outer_hot_key; }, 0);

    // F1 and F9 do nothing inside the help window.
    const auto waits = press({key::f1, key::f1, key::f9, key::esc, key::f9});
    ASSERT_EQ(waits.size(), 6u);
    const TextScreen& help = waits[1];
    EXPECT_EQ(help.text(3, 36, 8), "[ Help ]");
    EXPECT_EQ(help.at(3, 36).attr, window_attr);
    EXPECT_EQ(help.at(3, 8).ch, 0xDA);
    EXPECT_EQ(help.at(21, 71).ch, 0xD9);
    EXPECT_EQ(help.at(21, 8).attr, window_attr);
    EXPECT_EQ(row(help, 0), "Just one page.");
    EXPECT_EQ(attr_at(help, 0, 0), text_attr);
    EXPECT_EQ(attr_at(help, 5, 5), window_attr);
    EXPECT_EQ(indicator(help), plain_indicator);
    EXPECT_FALSE(help.cursor_visible());
    EXPECT_NE(opened_with, 0);
    EXPECT_TRUE(same_cells(waits[2], help));
    EXPECT_TRUE(same_cells(waits[3], help));

    EXPECT_TRUE(same_cells(scr(), before));
    EXPECT_EQ(scr().cursor_row(), before.cursor_row());
    EXPECT_EQ(scr().cursor_col(), before.cursor_col());
    EXPECT_TRUE(scr().cursor_visible());
    EXPECT_EQ(outer_hot_key, 1);
    EXPECT_EQ(kit::current_help_category(), 6);
    EXPECT_EQ(kit::active_window_handle(), 1);
}

class HelpWindowWithOpenRoutine : public HelpWindowTest {
protected:
    void on_open() override {
        kit::draw_window_shadow(0x07);
        kit::bind_hot_key(key::alt_x, [this] { ++quit_questions; }, 0);
    }
    int quit_questions = 0;
};

TEST_F(HelpWindowWithOpenRoutine, KeysItBindsWorkOnlyInsideTheHelpWindow) {
    kit::help_set_category(6);
    const auto waits = press({key::f1, key::alt_x, key::esc});
    EXPECT_EQ(waits[1].at(22, 10).attr, 0x07);  // the shadow below the window
    EXPECT_EQ(waits[1].at(10, 72).attr, 0x07);
    EXPECT_EQ(quit_questions, 1);
    keys({key::alt_x});
    EXPECT_EQ(kit::read_key(), key::alt_x);
    EXPECT_EQ(quit_questions, 1);
}

struct CategoryChoice {
    int current;
    std::vector<int> stack;  // bottom first
    const char* shown;
};

TEST_F(HelpWindowTest, ShowsTheCurrentCategoryElseTheFirstNonZeroOnTheStack) {
    const std::vector<CategoryChoice> cases = {
        {2, {6}, "Second category text."},
        {0, {6, 2, 0}, "Second category text."},
        {0, {6, 0, 0}, "Just one page."},
        {0, {}, "No help category defined."},
    };
    for (const CategoryChoice& c : cases) {
        while (kit::help_drop() == 0) {
        }
        for (int entry : c.stack) kit::help_push(entry);
        kit::help_set_category(c.current);
        const auto waits = press({key::f1, key::esc});
        EXPECT_EQ(row(waits[1], 0), c.shown) << "current " << c.current;
        EXPECT_EQ(kit::current_help_category(), c.current);
    }
}

TEST_F(HelpWindowTest, PagesWithTheirIndicatorsAndNothingBeyondTheEnds) {
    kit::help_set_category(3);
    const auto waits = press({key::f1, key::pgup, key::pgdn, key::pgdn, key::pgdn, key::pgup, key::esc});
    struct Shown {
        const char* text;
        std::string indicator;
    };
    const std::vector<Shown> expected = {
        {"Page zero text.", pgdn_indicator},  // as opened
        {"Page zero text.", pgdn_indicator},  // PgUp on the first page
        {"Page one text.", "PgUp/PgDn"},
        {"Page two text.", pgup_indicator},
        {"Page two text.", pgup_indicator},  // PgDn on the last page
        {"Page one text.", "PgUp/PgDn"},
    };
    ASSERT_EQ(waits.size(), expected.size() + 2);
    EXPECT_TRUE(same_cells(waits[0], waits.back()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TextScreen& s = waits[i + 1];
        EXPECT_EQ(row(s, 0), expected[i].text) << "wait " << i + 1;
        EXPECT_EQ(row(s, 1), "") << "wait " << i + 1;
        EXPECT_EQ(indicator(s), expected[i].indicator) << "wait " << i + 1;
        EXPECT_EQ(s.at(21, 60).attr, window_attr);
    }
}

TEST_F(HelpWindowTest, CrossReferenceChosenWithEnterShowsItsCategory) {
    kit::help_set_category(1);
    const auto waits = press({key::f1, key::enter, key::esc});
    const TextScreen& page = waits[1];
    EXPECT_EQ(row(page, 1), "See Second and Missing here.");
    EXPECT_EQ(attr_at(page, 1, 4), bar_attr);
    EXPECT_EQ(attr_at(page, 1, 9), bar_attr);
    EXPECT_EQ(attr_at(page, 1, 15), reference_attr);
    EXPECT_EQ(attr_at(page, 1, 3), text_attr);
    const TextScreen& followed = waits[2];
    EXPECT_EQ(row(followed, 0), "Second category text.");
    EXPECT_EQ(row(followed, 1), "");
    EXPECT_EQ(kit::current_help_category(), 1);
}

TEST_F(HelpWindowTest, CrossReferenceToNoCategoryReportsItAndShowsTheCategoryAgain) {
    kit::help_set_category(1);
    // Its hot character only moves the bar; Enter then chooses it.
    const auto waits = press({key::f1, key::of_char('m'), key::enter, key::of_char('x'), key::esc});
    EXPECT_EQ(attr_at(waits[2], 1, 15), bar_attr);
    EXPECT_EQ(attr_at(waits[2], 1, 4), reference_attr);
    const TextScreen& message = waits[3];
    EXPECT_EQ(row(message, 1), "See Second and Missing here.");
    EXPECT_EQ(row(message, 2), "Help category not found:  Missing");
    EXPECT_EQ(row(message, 3), "Press a key to continue.");
    EXPECT_EQ(attr_at(message, 2, 0), text_attr);
    const TextScreen& again = waits[4];
    EXPECT_EQ(row(again, 0), "Main menu help.");
    EXPECT_EQ(row(again, 2), "");
    EXPECT_EQ(attr_at(again, 1, 4), bar_attr);
}

TEST_F(HelpWindowTest, PageKeysWorkWhileTheBarIsOnACrossReference) {
    kit::help_set_category(5);
    const auto waits = press({key::f1, key::pgdn, key::pgup, key::esc});
    EXPECT_EQ(row(waits[1], 0), "Leads to Pages.");
    EXPECT_EQ(attr_at(waits[1], 0, 9), bar_attr);
    EXPECT_EQ(row(waits[2], 0), "Second page of five.");
    EXPECT_EQ(indicator(waits[2]), pgup_indicator);
    // Back on the first page its cross-reference is offered again, and one
    // Esc closes the window.
    EXPECT_EQ(attr_at(waits[3], 0, 9), bar_attr);
    EXPECT_EQ(indicator(waits[3]), pgdn_indicator);
}

TEST_F(HelpWindowTest, CaretPairShowsOneCaretAndAnUnpairedCaretCarriesOn) {
    kit::help_set_category(4);
    const auto waits = press({key::f1, key::enter, key::of_char('x'), key::esc});
    const TextScreen& page = waits[1];
    EXPECT_EQ(row(page, 0), "a^b");
    EXPECT_EQ(row(page, 1), "open here");
    EXPECT_EQ(row(page, 2), "there and after");
    EXPECT_EQ(attr_at(page, 1, 5), text_attr);
    // "there" became the page's one keyword, at the start of its line.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(attr_at(page, 2, c), bar_attr) << c;
    EXPECT_EQ(attr_at(page, 2, 5), text_attr);
    EXPECT_EQ(row(waits[2], 3), "Help category not found:  there");
}

TEST_F(HelpWindowTest, CrossReferenceBeyondTheWindowIsLeftOutOfTheMenu) {
    kit::help_set_category(7);
    // The first keyword was counted past the window's right edge; the
    // second is offered, and Enter follows it.
    const auto waits = press({key::f1, key::enter, key::esc});
    EXPECT_EQ(attr_at(waits[1], 1, 0), bar_attr);
    EXPECT_EQ(row(waits[2], 0), "Just one page.");
}

TEST_F(HelpWindowTest, CrossReferenceIsPlacedByCharactersWrittenNotByColumnsShown) {
    kit::help_set_category(8);
    const auto waits = press({key::f1, key::esc});
    // The TAB took the keyword to column 8 on the screen; its item sits
    // where four characters were written.
    EXPECT_EQ(row(waits[1], 0), "Tab Plainlain");
    EXPECT_EQ(attr_at(waits[1], 0, 4), bar_attr);
    EXPECT_EQ(attr_at(waits[1], 0, 10), text_attr);
}

TEST_F(HelpWindowTest, PageLongerThanTheWindowScrollsItsFirstLineAway) {
    kit::help_set_category(9);
    const auto waits = press({key::f1, key::esc});
    EXPECT_EQ(row(waits[1], 0), "Line 2");
    EXPECT_EQ(row(waits[1], 15), "Line 17");
    EXPECT_EQ(row(waits[1], 16), "");
}

TEST_F(HelpWindowTest, HelpKeyDoesNothingWhenTheWindowCannotOpen) {
    kit::help_set_category(6);
    const TextScreen before = scr();
    kit::set_memory_limit(1);
    const auto waits = press({key::f1});
    EXPECT_TRUE(same_cells(waits.back(), before));
    EXPECT_EQ(kit::current_help_category(), 6);
    // The help key is still bound once there is room again.
    kit::set_memory_limit(0);
    EXPECT_EQ(row(press({key::f1, key::esc})[1], 0), "Just one page.");
}

struct FailureCase {
    const char* name;
    int category;
    std::string help_file;  // installed as BROKEN.HLP; empty: no file there
    std::vector<std::string> shown;
    bool fifo = false;  // a FIFO without a writer named BROKEN.HLP instead
};

TEST_F(HelpWindowTest, FailureMessagesWaitForAKeyAndCloseTheWindow) {
    std::string no_index = compiled(help_source);
    no_index[1] = 'X';
    // A missing file is told with every place it was looked for.
    kit::help_set_folders({"/nowhere/bin", ""});
    const std::vector<std::string> not_found = {
        "Help file not found:  BROKEN.HLP", "Looked for it in:",
        "  " + (std::filesystem::current_path() / "BROKEN.HLP").string(), "  /nowhere/bin/BROKEN.HLP",
        "Press a key to continue."};
    const std::vector<FailureCase> cases = {
        {"no category", 0, compiled(help_source), {"No help category defined.", "Press a key to continue."}},
        {"no file", 1, "", not_found},
        {"a fifo", 1, "", not_found, true},
        {"no such number", 77, compiled(help_source), {"Help category not found:  77", "Press a key to continue."}},
        {"no index", 1, no_index, {"Help category not found:  1", "Press a key to continue."}},
    };
    const TextScreen before = scr();
    for (const FailureCase& c : cases) {
        std::filesystem::remove(in_folder("BROKEN.HLP"));
        if (!c.help_file.empty()) install(c.help_file, "BROKEN.HLP");
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(in_folder("BROKEN.HLP").c_str(), 0600), 0);
        }
        kit::help_setup("BROKEN.HLP", key::f1, window_attr, text_attr, reference_attr, bar_attr);
        kit::help_set_category(c.category);
        const auto waits = press({key::f1, key::of_char('q')});
        ASSERT_EQ(waits.size(), 3u);
        const TextScreen& shown = waits[1];
        for (std::size_t r = 0; r < c.shown.size(); ++r) {
            EXPECT_EQ(row(shown, static_cast<int>(r)), c.shown[r]) << c.name << " row " << r;
        }
        EXPECT_EQ(row(shown, static_cast<int>(c.shown.size())), "") << c.name;
        EXPECT_EQ(attr_at(shown, 0, 0), text_attr) << c.name;
        EXPECT_EQ(indicator(shown), plain_indicator) << c.name;
        EXPECT_TRUE(same_cells(scr(), before)) << c.name;
    }
}

TEST_F(HelpWindowTest, HelpKeyInsideTheErrorBoxOpensHelpAboveIt) {
    kit::help_set_category(6);
    display.record_key_waits(true);
    keys({key::f1, key::esc, key::enter});
    EXPECT_EQ(kit::error_box("Something went wrong"), 0);
    const auto& waits = display.key_wait_screens();
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(row(waits[1], 0), "Just one page.");
    // The box is back as it was and waits for its own key.
    EXPECT_TRUE(same_cells(waits[2], waits[0]));
    EXPECT_EQ(display.keys_left(), 0u);
}

}  // namespace
