// Help in the editors: every dialog leaves the help stack as it found it,
// and a list opened with F5 keeps its field's category in force.
#include <filesystem>

#include "builder/promkit.h"
#include "editor_fixture.h"
#include "kit/help.h"

namespace builder::testing {
namespace {

// How many entries the kit's help stack holds, told from outside the kit:
// it takes pushes until it is full, and as many drops put it back as it was
// (neither changes the current category).
int help_stack_depth() {
    constexpr int stack_size = 20;
    int pushed = 0;
    while (pushed < stack_size && kit::help_push(0) == 0) ++pushed;
    for (int i = 0; i < pushed; ++i) kit::help_drop();
    return stack_size - pushed;
}

// A scripted display that notes the depth of the help stack at every key
// wait, beside the screen of that wait.
class HelpDepthDisplay : public screen::HeadlessDisplay {
public:
    std::uint16_t read_key() override {
        depths.push_back(help_stack_depth());
        return HeadlessDisplay::read_key();
    }
    std::vector<int> depths;
};

class EditorHelp : public EditorTest {
protected:
    void copy_help_file() {
#ifdef PROMKIT_HELP_FILE
        std::filesystem::copy_file(PROMKIT_HELP_FILE, folder.path() / "PROMKIT.HLP");
#endif
    }
};

TEST_F(EditorHelp, EveryDialogLeavesTheHelpStackAsItFoundIt) {
    HelpDepthDisplay watched;
    watched.record_key_waits(true);
    watched.add_keys(then({
        {key::of_char('e')},
        {key::of_char('o'), key::tab, key::tab, key::tab, key::f5, key::esc, key::esc},
        {key::of_char('b'), key::of_char('1'), key::of_char('m'), key::f5, key::esc, key::esc, key::of_char('x')},
        {key::of_char('s'), key::esc},
        out_of_edit_menu,
    }));
    open_machine();
    const char* argv[] = {"promkit"};
    ASSERT_EQ(run_program([&] { promkit_main(watched, *machine, 1, argv); }), 0);
    const auto& screens = watched.key_wait_screens();
    const std::vector<int>& depth = watched.depths;
    ASSERT_EQ(screens.size(), 19u);
    ASSERT_EQ(depth.size(), screens.size());
    auto shows = [&](std::size_t n, const char* text) { return screen_has(screens[n], text); };

    const std::size_t edit_menu_waits[] = {1, 8, 15, 17};
    for (std::size_t n : edit_menu_waits) {
        ASSERT_TRUE(shows(n, "[ Edit Menu ]")) << n;
        EXPECT_EQ(depth[n], depth[1]) << "Edit Menu at wait " << n;
    }
    EXPECT_EQ(depth[18], depth[0]) << "main menu";
    // The form pushes its own category on top of the one the Edit Menu
    // keeps around an editor; a list pushes its field's.
    ASSERT_TRUE(shows(2, "[ Edit Other Configuration Registers ]"));
    EXPECT_EQ(depth[2], depth[1] + 2);
    ASSERT_TRUE(shows(6, "[ Choose Class Code ]"));
    EXPECT_EQ(depth[6], depth[2] + 1);
    EXPECT_EQ(depth[7], depth[2]);
    ASSERT_TRUE(shows(9, "[ Base Address Menu ]"));
    EXPECT_EQ(depth[9], depth[1] + 1);
    EXPECT_EQ(depth[11], depth[9] + 1);  // the editor, kept around by the Base Address Menu
    ASSERT_TRUE(shows(12, "[ Choose Memory Location ]"));
    EXPECT_EQ(depth[12], depth[11] + 1);
    EXPECT_EQ(depth[13], depth[11]);
    EXPECT_EQ(depth[14], depth[9]);
    ASSERT_TRUE(shows(16, "[ Edit Special Options ]"));
    EXPECT_EQ(depth[16], depth[1] + 1);
}

TEST_F(EditorHelp, ListOpenedWithF5ShowsItsFieldsCategory) {
#ifndef PROMKIT_HELP_FILE
    GTEST_SKIP() << "built without the help file";
#endif
    copy_help_file();
    const struct {
        const char* list;
        Keys to_list;
        const char* help;
        Keys back;
    } cases[] = {
        {"[ Choose Class Code ]", then({into_editor('o'), times(3, key::tab)}), "The base class of the device.",
         {key::esc, key::esc}},
        {"[ Choose Interrupt Pin ]", then({into_editor('o'), times(10, key::tab)}), "The interrupt pin the board uses",
         {key::esc, key::esc}},
        {"[ Choose Base Address Size ]", then({into_editor('b'), {key::of_char('2'), key::of_char('i')}}),
         "The size of the region.", {key::esc, key::esc, key::of_char('x')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const std::size_t first = wait_count();
        run(then({c.to_list, {key::f5, key::f1, key::esc}, c.back, out_of_edit_menu}));
        const std::size_t help = first + c.to_list.size() + 2;
        ASSERT_LT(help + 1, wait_count());
        EXPECT_TRUE(screen_has(wait_screen(help), "[ Help ]"));
        EXPECT_TRUE(screen_has(wait_screen(help), c.help));
        // The list is still there, as it was, once help has gone.
        EXPECT_TRUE(same_cells(wait_screen(help + 1), wait_screen(help - 1)));
        EXPECT_TRUE(screen_has(wait_screen(help + 1), c.list));
    }
}

TEST_F(EditorHelp, FieldsAndItemsShowTheirOwnCategories) {
#ifndef PROMKIT_HELP_FILE
    GTEST_SKIP() << "built without the help file";
#endif
    copy_help_file();
    const struct {
        Keys to;
        const char* help;
        Keys back;
    } cases[] = {
        {{key::of_char('e'), key::end}, "Goes back to the menu before this one.", {}},
        {into_editor('o'), "The PCI vendor ID, four hex digits.", {key::esc}},
        {then({into_editor('b'), {key::of_char('1')}}), "Memory or I/O space, or Disabled", {key::esc, key::of_char('x')}},
        {into_editor('s'), "Y when the add-on side controls bus mastering.", {key::esc}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.help);
        const std::size_t first = wait_count();
        run(then({c.to, {key::f1, key::esc}, c.back, out_of_edit_menu}));
        EXPECT_TRUE(screen_has(wait_screen(first + c.to.size() + 1), c.help));
    }
}

}  // namespace
}  // namespace builder::testing
