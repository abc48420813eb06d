#pragma once
// A kit started afresh on a headless display for every test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit_error.h"
#include "kit/video.h"
#include "screen/headless_display.h"
#include "screen/text_screen.h"
#include "testing/screen_checks.h"

namespace kit_test {

class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const screen::TextScreen& scr() const { return kit::screen(); }
    screen::Cell cell(int row, int col) const { return scr().at(row, col); }
    std::string text(int row, int col, int count) const { return scr().text(row, col, count); }
    // Fills the screen with a pattern of characters and attributes, so that
    // anything a window fails to put back shows.
    void paint_pattern();
    void keys(const std::vector<std::uint16_t>& k) { display.add_keys(k); }

    screen::HeadlessDisplay display;
};

using test_support::same_cells;

}  // namespace kit_test
