// The "[ Edit Special Options ]" form: three questions whose answers are
// the option bits, a set bit answering "N".
#include "builder/editors/special_options.h"
#include "editor_fixture.h"

namespace builder::testing {
namespace {

// Screen positions of the three answers (the interior starts at row 11,
// column 17).
constexpr struct {
    int row, column;
} answers[] = {{12, 53}, {14, 59}, {16, 59}};

const char* const question = "Is this information correct?";

class SpecialOptions : public EditorTest {};

// Waits 0 and 1 are the menus and wait 2 is the form before any key. Six keys fill the three
// fields, so Enter on the last one brings the question at wait 8.
TEST_F(SpecialOptions, DefaultImageAnswersNoAndYesToAllClearsTheBits) {
    run(then({into_editor('s'), typed("y"), {key::enter}, typed("y"), {key::enter}, typed("y"),
              {key::enter, key::of_char('y')}, out_of_edit_menu}));
    const screen::TextScreen& s = wait_screen(2);
    EXPECT_TRUE(box_at(s, 10, 16, 18, 64));
    EXPECT_TRUE(screen_has(s, "[ Edit Special Options ]"));
    EXPECT_EQ(s.text(18, 21, 16), " [F10]=Finished ");
    EXPECT_EQ(s.text(18, 46, 13), " [Esc]=Abort ");
    EXPECT_EQ(s.text(12, 20, 34), "Bus Master Controlled by Add-on? N");
    EXPECT_EQ(s.text(14, 20, 40), "RDFIFO pin as enable to BPCLK control? N");
    EXPECT_EQ(s.text(16, 20, 40), "WRFIFO pin as enable to BPCLK control? N");
    // The field being edited stands out in 3Fh while the two others have 7Ah.
    EXPECT_EQ(s.at(answers[0].row, answers[0].column).attr, 0x3F);
    EXPECT_EQ(s.at(answers[1].row, answers[1].column).attr, 0x7A);
    EXPECT_EQ(s.at(answers[2].row, answers[2].column).attr, 0x7A);
    EXPECT_FALSE(screen_has(s, "[ Edit Menu ]"));
    EXPECT_TRUE(screen_has(wait_screen(8), question));
    // The form changes three bits, so reaching 00h also shows that the other five are zero in the
    // default image.
    EXPECT_EQ(image().options, 0x00);
}

TEST_F(SpecialOptions, BlankIsRefused) {
    // The blank is refused on leaving the field with Tab. The second space closes the error box
    // and Esc then leaves the form.
    run(then({into_editor('s'), {key::space, key::tab, key::space, key::esc}, out_of_edit_menu}));
    EXPECT_TRUE(screen_has(wait_screen(4), "Press Y for Yes, or N for No"));
    EXPECT_TRUE(screen_has(wait_screen(4), "[ Error ]"));
    EXPECT_EQ(image().options, core::default_image.options);
}

TEST_F(SpecialOptions, EscAfterAnsweringNoLeavesTheBitsAlone) {
    run(then({into_editor('s'), typed("y"), {key::ctrl_enter, key::of_char('n'), key::esc}, out_of_edit_menu}));
    const std::size_t asked = wait_with(question);
    // Guards the index used next: without the question there would be no such screen to look at.
    ASSERT_LT(asked, wait_count());
    // Answering No returns to the form with the typed "Y" still in place; Esc is what discards it.
    EXPECT_EQ(wait_screen(asked + 1).text(answers[0].row, answers[0].column, 1), "Y");
    EXPECT_EQ(image().options, core::default_image.options);
}

// Runs the form directly on a fresh kit, without the menus, so the option byte can be set
// beforehand and read straight after.
class SpecialOptionsOnItsOwn : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fresh_kit();
    }
};

// The first question is bit 7, the second bit 6 and the third bit 5. AAh is 1010 1010, shown as N,
// Y, N; answering n, y, y keeps bit 7 and clears bit 5, which gives 8Ah. The lower five bits pass
// through unchanged.
TEST_F(SpecialOptionsOnItsOwn, AnswersSetOnlyTheTopThreeBits) {
    const struct {
        std::uint8_t options;
        const char* shown;
        const char* typed;
        std::uint8_t stored;
    } cases[] = {
        {0xF5, "NNN", "yyy", 0x15},
        {0x15, "YYY", "nnn", 0xF5},
        {0xAA, "NYN", "nyy", 0x8A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.options});
        state.ConfigImage.options = c.options;
        const std::size_t first = wait_count();
        for (int i = 0; i < 3; ++i) keys({key::of_char(c.typed[i]), key::tab});
        // F10 finishes from any field, and no answer to the question is queued after it.
        keys({key::f10});
        ASSERT_EQ(run_program(edit_special_options), -1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(wait_screen(first).text(answers[i].row, answers[i].column, 1), std::string(1, c.shown[i]));
        }
        EXPECT_EQ(state.ConfigImage.options, c.stored);
    }
}

}  // namespace
}  // namespace builder::testing
