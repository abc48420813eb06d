#pragma once
// What a test asks of a text screen: where a text stands, whether two
// screens are alike cell for cell, which attribute a stretch has. A failure
// names the first cell that differs and shows the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/text_screen.h"

namespace test_support {

// The rows of a screen, blanks at the right trimmed.
inline std::vector<std::string> screen_rows(const screen::TextScreen& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < screen::rows; ++r) {
        std::string row = s.row_text(r);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

// The first row that begins with `prefix`, or -1.
inline int row_starting_with(const screen::TextScreen& s, const std::string& prefix) {
    const std::vector<std::string> rows = screen_rows(s);
    for (int r = 0; r < screen::rows; ++r) {
        if (rows[static_cast<std::size_t>(r)].rfind(prefix, 0) == 0) return r;
    }
    return -1;
}

// Whether any row holds `text`.
inline bool screen_has(const screen::TextScreen& s, const std::string& text) {
    for (int r = 0; r < screen::rows; ++r) {
        if (s.row_text(r).find(text) != std::string::npos) return true;
    }
    return false;
}

// Every cell of two screens alike.
inline ::testing::AssertionResult same_cells(const screen::TextScreen& a, const screen::TextScreen& b) {
    for (int r = 0; r < screen::rows; ++r) {
        for (int c = 0; c < screen::columns; ++c) {
            if (!(a.at(r, c) == b.at(r, c))) {
                char what[128];
                std::snprintf(what, sizeof what, "first difference at cell %d,%d: %02X/%02X against %02X/%02X", r, c,
                              a.at(r, c).ch, a.at(r, c).attr, b.at(r, c).ch, b.at(r, c).attr);
                return ::testing::AssertionFailure() << what << "\n" << a.dump() << "\n" << b.dump();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Whether every cell of the stretch has this attribute.
inline ::testing::AssertionResult attrs_are(const screen::TextScreen& s, int row, int col, int count,
                                            std::uint8_t attr) {
    for (int c = col; c < col + count; ++c) {
        if (s.at(row, c).attr != attr) {
            char what[96];
            std::snprintf(what, sizeof what, "cell %d,%d has attribute %02Xh, not %02Xh", row, c, s.at(row, c).attr, attr);
            return ::testing::AssertionFailure() << what << "\n" << s.dump();
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
