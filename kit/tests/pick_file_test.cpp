/*
 * Drives the file picker over a real temporary folder and tests the functions beneath it that list
 * directories, match names and split search paths. The picker takes a search path, shows matching
 * files below the directories, and loops: Enter on a directory lists that one, Enter on a file
 * ends with its full path, and Esc ends with nothing. Scripted keys steer it, while helpers read
 * names, bar and title back from the screens recorded at each key wait. An optional filter narrows
 * the files further than the pattern does.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/help/help_category.h"
#include "kit/hot_keys.h"
#include "kit/lists/pick_file_listing.h"
#include "kit/pick_file.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "screen/keys.h"
#include "testing/temp_folder.h"

using namespace kit;
using kit_test::KitTest;
using kit_test::same_cells;
namespace key = screen::key;
namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t frame = 0x1B, bar = 0x31;

// The image-file filter: ".BIN" and ".HEX" in either case.
int image_files(const std::string& path) {
    const fs::path p(path);
    std::string extension = p.extension().string();
    // Goes through unsigned char because toupper() is undefined for negative values, which a plain
    // char may hold.
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".BIN" || extension == ".HEX";
}

class PickFileTest : public KitTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so the kit is attached and started before the files are
        // made.
        KitTest::SetUp();
        for (const char* name : {"b.HEX", "a.hex", "C.bin", "notes.txt", "README", ".hidden.hex", "sub/inner.HEX",
                                 "Alpha/x.txt"}) {
            make_file(name);
        }
        fs::create_directory(dir + "/empty");
    }
    void make_file(const std::string& name) {
        const fs::path p = fs::path(dir) / name;
        // Makes the folder part of names such as "sub/inner.HEX"; for a plain name the folder
        // already exists and nothing happens.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // The load command's picker: rows 7-22, columns 10-70, double line.
    std::optional<std::string> pick(const std::string& search_path, FileFilter filter = image_files) {
        return pick_file(7, 10, 22, 70, box_double, attribute_pair(frame, frame), bar, true, search_path,
                         [] { draw_window_shadow(0x07); }, std::move(filter));
    }
    // The names shown at a key wait, one per interior row (screen rows 8
    // to 21, from column 12).
    static std::vector<std::string> names(const screen::TextScreen& s) {
        std::vector<std::string> shown;
        for (int r = 8; r <= 21; ++r) {
            std::string line = s.text(r, 12, 58);
            // For a blank row find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole
            // line is erased and the row is left out.
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty()) shown.push_back(line);
        }
        return shown;
    }
    // The interior row the bar is on.
    static int bar_row(const screen::TextScreen& s) {
        for (int r = 8; r <= 21; ++r) {
            // Column 11 is the first interior column, one before the names, and the bar covers it
            // as well. Screen row 8 is interior row 0.
            if (s.at(r, 11).attr == bar) return r - 8;
        }
        return -1;
    }
    static std::string title(const screen::TextScreen& s) {
        std::string top = s.text(7, 11, 59);
        const std::size_t from = top.find('[');
        // Searches from the right, so a ']' within the path does not cut the title short.
        const std::size_t to = top.rfind(']');
        return from == std::string::npos ? "" : top.substr(from, to - from + 1);
    }
    // Must stay declared before dir, which is initialised from it.
    const test_support::TempFolder folder;
    const std::string dir = folder.path().string();
};

TEST_F(PickFileTest, ListsDirectoriesFirstThenOnlyTheFilesTheFilterTakes) {
    paint_pattern();
    const screen::TextScreen before = scr();
    display.record_key_waits(true);
    std::vector<std::string> filtered;
    keys({key::esc});
    EXPECT_EQ(pick(dir + "/*.*", [&filtered](const std::string& path) {
        filtered.push_back(path);
        return image_files(path);
    }), std::nullopt);
    EXPECT_EQ(kit_error(), err::escape);
    const screen::TextScreen& shown = display.key_wait_screens().at(0);
    // Case does not affect the order: C.bin follows b.HEX, though a plain byte comparison would
    // put it first.
    EXPECT_EQ(names(shown), (std::vector<std::string>{"../", "Alpha/", "empty/", "sub/", "a.hex", "b.HEX", "C.bin"}));
    EXPECT_EQ(bar_row(shown), 1);  // the first entry below the parent
    EXPECT_EQ(title(shown), "[ " + dir + "/*.* ]");
    // Sorted so that the order in which the filter is called does not matter. The byte order used
    // here puts C.bin and README ahead of the lower-case names.
    std::sort(filtered.begin(), filtered.end());
    // Neither directories nor .hidden.hex reach the filter, although the hidden file's extension
    // would pass it.
    EXPECT_EQ(filtered, (std::vector<std::string>{dir + "/C.bin", dir + "/README", dir + "/a.hex", dir + "/b.HEX",
                                                  dir + "/notes.txt"}));
    EXPECT_TRUE(same_cells(scr(), before));
}

TEST_F(PickFileTest, DescendsIntoADirectoryAndBackAndGivesTheFullPath) {
    display.record_key_waits(true);
    // Alpha/ -> sub/, into it; back up with "../"; the bar is on sub/ again,
    // two down is b.HEX.
    keys({key::down, key::down, key::enter, key::home, key::enter, key::down, key::down, key::enter});
    EXPECT_EQ(pick(dir + "/*.*"), dir + "/b.HEX");
    EXPECT_EQ(kit_error(), 0);
    const auto& waits = display.key_wait_screens();
    ASSERT_EQ(waits.size(), 8u);
    EXPECT_EQ(names(waits[3]), (std::vector<std::string>{"../", "inner.HEX"}));
    EXPECT_EQ(title(waits[3]), "[ " + dir + "/sub/*.* ]");
    // Coming back up puts the bar on the directory just left, sub/ in row 3, not on the usual
    // first entry in row 1.
    EXPECT_EQ(bar_row(waits[5]), 3);
    EXPECT_EQ(title(waits[5]), "[ " + dir + "/*.* ]");

    // Into a directory with nothing in it but the way back, and a file below.
    keys({key::down, key::enter, key::enter, key::down, key::enter, key::enter});
    EXPECT_EQ(pick(dir + "/*.*"), dir + "/sub/inner.HEX");
}

TEST_F(PickFileTest, TheSearchPathsPatternChoosesFilesWithoutRegardToCase) {
    display.record_key_waits(true);
    // The help category made current for the picker stays in force in it.
    std::vector<int> help_seen;
    bind_hot_key(key::f1, [&help_seen] { help_seen.push_back(current_help_category()); }, 0);
    make_help_category_current(31);
    keys({key::f1, key::down, key::enter, key::f1, key::esc});
    // With an empty filter the pattern decides alone: C.bin drops out, a.hex matches "*.HEX", and
    // directories are listed whatever the pattern.
    EXPECT_EQ(pick(dir + "/*.HEX", {}), std::nullopt);
    EXPECT_EQ(names(display.key_wait_screens().at(0)),
              (std::vector<std::string>{"../", "Alpha/", "empty/", "sub/", "a.hex", "b.HEX"}));
    EXPECT_EQ(help_seen, (std::vector<int>{31, 31}));
    // A search path naming a directory lists all its files.
    keys({key::end, key::enter});
    EXPECT_EQ(pick(dir + "/sub", {}), dir + "/sub/inner.HEX");
}

TEST_F(PickFileTest, AnUnreadableDirectoryGivesAMessageAndTheListStays) {
    display.record_key_waits(true);
    // sub/ goes away while the list shows it.
    bind_hot_key(key::f2, [this] { fs::remove_all(dir + "/sub"); }, 0);
    // F2 removes sub/ behind the list, two Downs put the bar on it, and Enter fails with a
    // message. The next Enter dismisses that, Down moves to a.hex and Enter picks it.
    keys({key::f2, key::down, key::down, key::enter, key::enter, key::down, key::enter});
    EXPECT_EQ(pick(dir + "/*.*"), dir + "/a.hex");
    const auto& waits = display.key_wait_screens();
    ASSERT_GE(waits.size(), 5u);
    EXPECT_NE(waits[4].row_text(11).find("Cannot read the directory"), std::string::npos) << waits[4].dump();
    // The old list is still shown, sub/ included, with the bar where it was.
    EXPECT_EQ(names(waits[5]).at(3), "sub/");
    EXPECT_EQ(bar_row(waits[5]), 3);
}

TEST_F(PickFileTest, ASearchPathThatCannotBeReadGivesNothing) {
    keys({key::enter});  // the message
    EXPECT_EQ(pick(dir + "/missing/*.*"), std::nullopt);
    EXPECT_EQ(kit_error(), err::path_invalid);
    // The one Enter was used by the message, so no list ever waited for a key.
    EXPECT_EQ(display.keys_left(), 0u);
    EXPECT_EQ(active_window_handle(), 0);
}

TEST(PickFileListing, ListsAtMostFiveHundredEntries) {
    const test_support::TempFolder folder;
    const std::string dir = folder.path().string();
    // Starting at 1000 keeps every number four digits long, so sorting by name is also sorting by
    // number.
    for (int i = 0; i < 520; ++i) std::ofstream(dir + "/f" + std::to_string(1000 + i) + ".hex") << "x";
    const Listing listing = list_directory(dir, "*.*", {});
    EXPECT_FALSE(listing.error);
    EXPECT_TRUE(listing.cut_short);
    // The ".." entry counts towards the limit, which leaves room for 499 files, f1000 to f1498.
    ASSERT_EQ(listing.entries.size(), 500u);
    EXPECT_EQ(listing.entries[0].name, "..");
    EXPECT_EQ(listing.entries[1].name, "f1000.hex");
    EXPECT_EQ(listing.entries[499].name, "f1498.hex");
}

TEST(PickFileListing, NamesMatchPatternsAsOnDos) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A pattern must cover the whole name, so "*.hex" refuses "a.hex.bak". "*.*" takes names
    // without a dot too, "*." takes only those, and '?' stands for exactly one character.
    const std::vector<Case> cases = {
        {"*.*", "README", true},        {"*.*", "a.b.c", true},        {"*.hex", "A.HEX", true},
        {"*.hex", "a.hex.bak", false},  {"*.hex", "hex", false},       {"a?c.*", "abc.x", true},
        {"a?c.*", "ac.x", false},       {"*", "x.y", true},            {"*.h*", "x.hex", true},
        {"*.", "README", true},         {"*.", "x.y", false},          {"NVRAM.HEX", "nvram.hex", true},
        {"n*m.hex", "nvram.hex", true}, {"n*m.hex", "nvrap.hex", false},
    };
    for (const Case& c : cases) EXPECT_EQ(name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(PickFileListing, SearchPathsAreTakenApart) {
    const std::string here = fs::current_path().string();
    const SearchPath plain = split_search_path("*.*");
    EXPECT_EQ(plain.directory, here);
    EXPECT_EQ(plain.pattern, "*.*");
    // The ".." is resolved away, so the directory comes out as a plain absolute path.
    const SearchPath absolute = split_search_path("/some/dir/../other/*.HEX");
    EXPECT_EQ(absolute.directory, "/some/other");
    EXPECT_EQ(absolute.pattern, "*.HEX");
    // A file directly under the root keeps "/" as its directory, not an empty string.
    EXPECT_EQ(split_search_path("/*.bin").directory, "/");
    EXPECT_EQ(split_search_path("/tmp/").pattern, "*.*");
    EXPECT_EQ(split_search_path("").pattern, "*.*");
    EXPECT_EQ(parent_of("/a/b"), "/a");
    EXPECT_EQ(parent_of("/a"), "/");
    // Joining to the root must not double the slash.
    EXPECT_EQ(path_in("/", "x"), "/x");
}

}  // namespace
