// Setting help up and the help stack, without a help file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/help.h"
#include "kit/help/help_category.h"
#include "kit/help/help_engine.h"
#include "kit/hot_keys.h"
#include "kit/kit_error.h"
#include "kit/window.h"
#include "kit_fixture.h"
#include "posix/program_folder.h"
#include "screen/keys.h"

namespace {

using kit_test::KitTest;
namespace key = screen::key;

// The fixture does not set help up by itself, because the first test needs it absent. The other
// tests call set_up_help() at the point where they want it.
class HelpEngineTest : public KitTest {
protected:
    void set_up_help(std::uint16_t help_key = key::f1) {
        // Setup must return 0 although no test here creates the named file. A failed ASSERT leaves
        // only this helper, not the test that called it.
        ASSERT_EQ(kit::help_setup("NOSUCH.HLP", help_key, 0x4E, 0x4E, 0x4F, 0x74), 0);
    }
    // Pops the stack empty; the entries from the top down.
    std::vector<int> pop_all() {
        // help_pop() returns a status, not the category, so each value is read back as the current
        // category. Afterwards the last entry popped stays current.
        std::vector<int> popped;
        while (kit::help_pop() == 0) popped.push_back(kit::current_help_category());
        // The loop ends on any non-zero status, so this check tells an emptied stack from some
        // other failure. It has to come before another kit call can change the error.
        EXPECT_EQ(kit::kit_error(), kit::err::help_stack_underflow);
        return popped;
    }
};

TEST_F(HelpEngineTest, EveryOperationNeedsHelpSetUp) {
    // Each call is wrapped with its name so that one loop can run them all and a failure says
    // which one it was. Removing help counts as an operation too: with nothing set up there is
    // nothing to remove.
    const std::vector<std::pair<const char*, std::function<int()>>> operations = {
        {"help_push", [] { return kit::help_push(3); }},
        {"help_push_current", [] { return kit::help_push_current(); }},
        {"help_pop", [] { return kit::help_pop(); }},
        {"help_drop", [] { return kit::help_drop(); }},
        {"help_set_category", [] { return kit::help_set_category(3); }},
        {"help_setup(NULL)", [] { return kit::help_setup(nullptr, key::f1, 0, 0, 0, 0); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(operation(), kit::err::no_help) << name;
        EXPECT_EQ(kit::kit_error(), kit::err::no_help) << name;
    }
    // These two return a category and not a status, so without help they give 0. It also shows
    // that the refused push and set of category 3 left nothing behind.
    EXPECT_EQ(kit::current_help_category(), 0);
    EXPECT_EQ(kit::help_category_to_show(), 0);
}

TEST_F(HelpEngineTest, StackHoldsTwentyEntriesAndRefusesMoreUnchanged) {
    set_up_help();
    // Pushes 10, 20 and so on up to 200, all different, so that a lost or reordered entry shows up
    // in the comparison below.
    for (int i = 1; i <= 20; ++i) ASSERT_EQ(kit::help_push(i * 10), 0) << i;
    EXPECT_EQ(kit::help_push(999), kit::err::help_stack_overflow);
    EXPECT_EQ(kit::help_push_current(), kit::err::help_stack_overflow);
    std::vector<int> expected;
    // The last entry in comes out first, so the list runs from 200 down to 10. Neither 999 nor a
    // copy of the current category may appear in it.
    for (int i = 20; i >= 1; --i) expected.push_back(i * 10);
    EXPECT_EQ(pop_all(), expected);
    EXPECT_EQ(kit::help_drop(), kit::err::help_stack_underflow);
    // Emptied, it takes entries again.
    EXPECT_EQ(kit::help_push(5), 0);
}

TEST_F(HelpEngineTest, PopMakesTheTopCurrentWhileDropKeepsTheCurrentOne) {
    set_up_help();
    // The stack grows to 7, 12, 30. The drop discards 30 and leaves 7 current, the first pop makes
    // 12 current, and the second brings back the saved 7. A further pop fails and must leave 7
    // alone.
    ASSERT_EQ(kit::help_set_category(7), 0);
    ASSERT_EQ(kit::help_push_current(), 0);
    ASSERT_EQ(kit::help_push(12), 0);
    ASSERT_EQ(kit::help_push(30), 0);
    EXPECT_EQ(kit::help_drop(), 0);
    EXPECT_EQ(kit::current_help_category(), 7);
    EXPECT_EQ(kit::help_pop(), 0);
    EXPECT_EQ(kit::current_help_category(), 12);
    EXPECT_EQ(kit::help_pop(), 0);
    EXPECT_EQ(kit::current_help_category(), 7);
    EXPECT_EQ(kit::help_pop(), kit::err::help_stack_underflow);
    EXPECT_EQ(kit::current_help_category(), 7);
}

TEST_F(HelpEngineTest, CategoryToShowIsTheCurrentOneThenTheFirstNonZeroFromTheTop) {
    set_up_help();
    // The current category is still 0, so the stack decides. From the top it holds 0, 2, 1: the 0
    // is skipped and 2 is the answer.
    kit::help_push(1);
    kit::help_push(2);
    kit::help_push(0);
    EXPECT_EQ(kit::help_category_to_show(), 2);
    kit::help_set_category(9);
    EXPECT_EQ(kit::help_category_to_show(), 9);
    // With the current category 0 again the stack counts once more. Two drops remove the 0 and the
    // 2, which leaves 1; after one more there is nothing to show.
    kit::help_set_category(0);
    kit::help_drop();
    kit::help_drop();
    EXPECT_EQ(kit::help_category_to_show(), 1);
    kit::help_drop();
    EXPECT_EQ(kit::help_category_to_show(), 0);
}

TEST_F(HelpEngineTest, CategorySetInAWindowComesBackWhenThatWindowIsActiveAgain) {
    set_up_help();
    const int lower = kit::open_window(2, 2, 10, 40, kit::box_single, 0x07, 0x07);
    ASSERT_NE(lower, 0);
    // The category belongs to the active window. The 8 set in the upper window must not overwrite
    // this 31, which is current again once the upper window closes.
    kit::help_set_category(31);
    ASSERT_NE(kit::open_window(4, 4, 12, 50, kit::box_single, 0x07, 0x07), 0);
    kit::help_set_category(8);
    EXPECT_EQ(kit::current_help_category(), 8);
    kit::close_window();
    EXPECT_EQ(kit::current_help_category(), 31);
}

TEST_F(HelpEngineTest, RemovingHelpUnbindsTheKeyAndForgetsTheCategories) {
    set_up_help();
    kit::help_set_category(4);
    kit::help_push(1);
    // A null file name removes help. It succeeds here because help is set up, while the same call
    // further down returns no_help.
    ASSERT_EQ(kit::help_setup(nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(kit::current_help_category(), 0);
    // The error must be no_help and not an underflow: the stack is out of use, not merely empty.
    EXPECT_EQ(kit::help_pop(), kit::err::no_help);
    // F1 is an ordinary key again.
    keys({key::f1});
    EXPECT_EQ(kit::read_key(), key::f1);
    EXPECT_EQ(kit::help_setup(nullptr, 0, 0, 0, 0, 0), kit::err::no_help);
    // Set up again, the stack starts empty.
    set_up_help();
    EXPECT_EQ(kit::help_pop(), kit::err::help_stack_underflow);
}

TEST_F(HelpEngineTest, SettingUpWithAnotherKeyFreesTheOldOne) {
    set_up_help(key::f1);
    // Help is not removed between the two calls, so the second setup itself has to release F1.
    // Were F1 still bound, read_key() would not hand it back.
    set_up_help(key::f2);
    keys({key::f1});
    EXPECT_EQ(kit::read_key(), key::f1);
}

TEST_F(HelpEngineTest, HelpKeyLeavesOtherHotKeysBound) {
    int quits = 0;
    kit::bind_hot_key(key::alt_x, [&quits] { ++quits; }, 0);
    set_up_help();
    // Alt-X runs its routine inside read_key(), which then goes on to the next key. That is why
    // 'a' is returned and the count is 1.
    keys({key::alt_x, key::of_char('a')});
    EXPECT_EQ(kit::read_key(), key::of_char('a'));
    EXPECT_EQ(quits, 1);
}

TEST(HelpFilePlaces, BareNameInTheCurrentDirectoryThenInEachFolder) {
    using Places = std::vector<std::string>;
    EXPECT_EQ(kit::help_file_places("PROMKIT.HLP", {"/opt/t720x/bin", "/opt/t720x/share/t720x"}),
              (Places{"PROMKIT.HLP", "/opt/t720x/bin/PROMKIT.HLP", "/opt/t720x/share/t720x/PROMKIT.HLP"}));
    // The case is kept: on Linux it is part of the name.
    EXPECT_EQ(kit::help_file_places("promkit.hlp", {"/opt/bin"}), (Places{"promkit.hlp", "/opt/bin/promkit.hlp"}));
    // A folder not known, one named twice and one given with its slash.
    EXPECT_EQ(kit::help_file_places("PROMKIT.HLP", {"", "/", "/usr/share/t720x/", "/usr/share/t720x"}),
              (Places{"PROMKIT.HLP", "/PROMKIT.HLP", "/usr/share/t720x/PROMKIT.HLP"}));
    // A name with a directory names one file only.
    EXPECT_EQ(kit::help_file_places("help/PROMKIT.HLP", {"/opt/bin"}), (Places{"help/PROMKIT.HLP"}));
    EXPECT_EQ(kit::help_file_places("/usr/share/x.hlp", {"/opt/bin"}), (Places{"/usr/share/x.hlp"}));
}

TEST_F(HelpEngineTest, HelpFoldersAreBesideTheProgramUnlessTheProgramNamesThem) {
    const std::string folder = posix::running_program_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    EXPECT_NE(folder.find("/tests"), std::string::npos) << folder;
    EXPECT_EQ(kit::help_folders(), std::vector<std::string>{folder});
    // Named folders replace the default one instead of adding to it. They outlive help_setup(),
    // but init_video() puts the program's own folder back, so a program has to name its folders
    // after that call.
    kit::help_set_folders({"/a", "/b"});
    // Setting help up again keeps them.
    set_up_help();
    EXPECT_EQ(kit::help_folders(), (std::vector<std::string>{"/a", "/b"}));
    kit::init_video();
    EXPECT_EQ(kit::help_folders(), std::vector<std::string>{folder});
}

}  // namespace
