#pragma once
// Program tests of the editors: key scripts from the main menu into the
// Edit Menu and out again, and ways to find the screens they lead to.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "builder/core/image/config_image.h"
#include "builder/state.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {

namespace key = screen::key;

using Keys = std::vector<std::uint16_t>;

// The keys that type a text.
inline Keys typed(std::string_view text) { return key::of_text(text); }
// Several key lists one after the other.
inline Keys then(std::initializer_list<Keys> parts) {
    Keys all;
    for (const Keys& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
// A key n times.
inline Keys times(int n, std::uint16_t k) { return Keys(static_cast<std::size_t>(n), k); }

// From the main menu into an editor: "Edit Memory Image", then the Edit
// Menu's quick-select letter ('b', 'o' or 's').
inline Keys into_editor(char item) { return {key::of_char('e'), key::of_char(item)}; }
// From the Edit Menu to the end of the program.
inline const Keys out_of_edit_menu = {key::esc, key::esc};

class EditorTest : public ProgramTest {
protected:
    // Runs promkit on the keys, and then on the display's steps, to its end,
    // which the last of them must reach with status 0.
    void run(const Keys& script) {
        keys(script);
        ASSERT_EQ(run_promkit(), 0);
        EXPECT_EQ(display.keys_left(), 0u) << "the program ended before the script did";
        EXPECT_TRUE(display.all_steps_done()) << "the program ended before its steps did";
    }

    // The first key wait from `from` on whose screen shows `text`; the
    // number of waits (with a failure) when none does.
    std::size_t wait_with(const std::string& text, std::size_t from = 0) const {
        for (std::size_t n = from; n < wait_count(); ++n) {
            if (screen_has(wait_screen(n), text)) return n;
        }
        ADD_FAILURE() << "no key wait from " << from << " shows \"" << text << "\"";
        return wait_count();
    }
    bool any_wait_with(const std::string& text) const {
        for (std::size_t n = 0; n < wait_count(); ++n) {
            if (screen_has(wait_screen(n), text)) return true;
        }
        return false;
    }

    const core::ConfigImage& image() const { return state.ConfigImage; }
};

// The outer corners of a single-line box on the screen.
inline ::testing::AssertionResult box_at(const screen::TextScreen& s, int top, int left, int bottom, int right) {
    const struct {
        int row, column;
        std::uint8_t ch;
    } corners[] = {{top, left, 0xDA}, {top, right, 0xBF}, {bottom, left, 0xC0}, {bottom, right, 0xD9}};
    for (const auto& c : corners) {
        if (s.at(c.row, c.column).ch != c.ch) {
            return ::testing::AssertionFailure()
                   << "no box corner at " << c.row << "," << c.column << "\n" << s.dump();
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace builder::testing
