#pragma once
// The help file promkit is built with, as its tests read it: whole pages of
// a category, carets resolved, as the help window writes them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/help_file.h"

namespace builder::testing {

#ifdef PROMKIT_HELP_FILE
inline constexpr const char* promkit_help_file = PROMKIT_HELP_FILE;
#else
inline constexpr const char* promkit_help_file = nullptr;
#endif

// The compiled help file, or nothing (with a failure) when it cannot be read.
inline std::optional<kit::HelpFile> open_promkit_help() {
    if (!promkit_help_file) return std::nullopt;
    auto opened = kit::HelpFile::open(promkit_help_file);
    if (!opened) {
        ADD_FAILURE() << opened.error();
        return std::nullopt;
    }
    return std::move(opened).value();
}

// Tests of the compiled help file on its own, without running promkit.
class PromkitHelpFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!promkit_help_file) GTEST_SKIP() << "built without the help file";
        file = open_promkit_help();
        ASSERT_TRUE(file);
    }

    std::optional<kit::HelpFile> file;
};

// Every page of a category, from the first; none when the file has no such
// category. The caret state starts afresh, as when the help window opens.
inline std::vector<kit::HelpPage> category_pages(const kit::HelpFile& file, int category) {
    std::vector<kit::HelpPage> pages;
    const auto start = file.find_category(category);
    if (!start) return pages;
    bool in_reference = false;
    // A damaged file could never say its last page: no text has this many.
    constexpr int pages_max = 100;
    for (int n = 0; n < pages_max; ++n) {
        pages.push_back(file.read_page(file.locate_page(*start, n), in_reference));
        if (pages.back().last) break;
    }
    return pages;
}

// A line as the help window shows it: without its line end and the blanks
// after it.
inline std::string shown_line(std::string line) {
    line.erase(line.find_last_not_of(" \r\n") + 1);
    return line;
}

}  // namespace builder::testing
