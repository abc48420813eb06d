// The save form's name: shown relative to the current directory when that
// is shorter, never cut without a mark, and read back whole.
#include "builder/save_file_name.h"

#include <gtest/gtest.h>

namespace builder::testing {
namespace {

// With 59 columns to fill, the name is shown relative to the current directory when that is
// shorter. "/other/X.HEX" stays absolute because climbing out of "/work/deep/down" would take more
// characters, and a name containing ".." is kept as typed. The 76-character name becomes the mark
// plus its last 56 characters, and the 20 cut from its start go into hidden, so nothing is lost.
TEST(SaveFileName, ShowsTheShortestWholeFormOrMarksTheCut) {
    const std::string long_tail(70, 'x');
    const struct {
        std::string name;
        std::string current;
        std::string text;
        std::string hidden;
    } cases[] = {
        {"NVRAM.HEX", "/work", "NVRAM.HEX", ""},
        {"/work/a/b/X.HEX", "/work", "a/b/X.HEX", ""},
        {"/work/X.HEX", "/", "work/X.HEX", ""},
        {"/other/X.HEX", "/work/deep/down", "/other/X.HEX", ""},
        {"/work/../work/X.HEX", "/work", "/work/../work/X.HEX", ""},
        {"/work/a/X.HEX", "", "/work/a/X.HEX", ""},
        {"/work/" + long_tail, "/elsewhere", "..." + long_tail.substr(14), "/work/" + long_tail.substr(0, 14)},
        {std::string(59, 'n'), "/work", std::string(59, 'n'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownFileName shown = shown_file_name(c.name, c.current, 59);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.hidden, c.hidden);
        EXPECT_LE(shown.text.size(), 59u);
    }
}

TEST(SaveFileName, TheMarkStandsForTheHiddenStartUntilTypedOver) {
    // Here hidden plus the text after the mark gives the full name. Its twin below has nothing
    // hidden, so a leading "..." typed there is an ordinary part of the name.
    const ShownFileName cut{"...deep/X.HEX", "/a/very/long/way/"};
    const ShownFileName whole{"a/X.HEX", ""};
    const struct {
        std::string field;
        const ShownFileName& shown;
        std::string name;
    } cases[] = {
        {"...deep/X.HEX    ", cut, "/a/very/long/way/deep/X.HEX"},
        {"...deep/Y.BIN", cut, "/a/very/long/way/deep/Y.BIN"},
        {"NEW.HEX  ", cut, "NEW.HEX"},
        {"...odd name ", whole, "...odd name"},
        {"a/X.HEX", whole, "a/X.HEX"},
        {"      ", whole, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The field comes back padded with blanks, which are dropped from the end.
        EXPECT_EQ(entered_file_name(c.field, c.shown), c.name);
    }
}

}  // namespace
}  // namespace builder::testing
