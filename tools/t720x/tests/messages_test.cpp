// What t720x echoes of a name or an argument: escaped, on one line, and cut
// when pasted long; the machines its help lists are the one table's.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "testing/temp_folder.h"
#include "tools/t720x/tests/t720x_run.h"

namespace t720x::testing {
namespace {

// Gives t720x arguments that a terminal would act on, or that are far too long, and compares what
// it prints with the exact text expected. run() hands back the status and both streams as strings,
// so no terminal is involved. one_line accepts text whose sole line break is its last character:
// "a\n" passes, while "a" and "a\nb\n" do not.
bool one_line(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

TEST(T720xMessages, ControlCharactersInNamesAndArgumentsAreShownEscaped) {
    test_support::TempFolder temp;
    const std::string hostile = "\x1B]0;owned\x07\x1B[2J\nx\x9B";
    const std::string folder = temp.path().string() + "/";
    const struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"image", "show", folder + "a" + hostile + ".hex"},
         "t720x: " + folder + "a\\u001B]0;owned\\u0007\\u001B[2J\\u000Ax\\x9B.hex: No such file or directory\n"},
        {{"image", "s" + hostile}, "t720x: no command \"image s\\u001B]0;owned\\u0007\\u001B[2J\\u000Ax\\x9B\"; the commands are show set new convert merge\n"},
        {{"device", "write", "f.hex", "--part", "P" + hostile},
         "t720x: --part: no part \"P\\u001B]0;owned\\u0007\\u001B[2J\\u000Ax\\x9B\"; the parts are AT29C256 AT29C512 "
         "24C01 24C02 24C04 24C08 24C16\n"},
        {{"-m", "linux:" + hostile, "device", "list"},
         "t720x: T720X_MACHINE=linux:\\u001B]0;owned\\u0007\\u001B[2J\\u000Ax\\x9B: not a machine; use linux, or "
         "linux:dump=FILE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_line);
        const ToolRun r = run(c.args);
        EXPECT_NE(r.status, 0);
        // If there is no line break, find gives npos and adding 1 wraps to 0, so the empty string
        // is compared and the case fails.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.first_line);
        EXPECT_EQ(r.err.find_first_of("\x1B\x07\x9B"), std::string::npos);
    }
}

TEST(T720xMessages, APastedArgumentIsCutInTheMessage) {
    const ToolRun r = run({"image", "show", std::string(100'000, 'A') + ".hex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(one_line(r.err)) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 300u) << r.err.substr(0, 300);
    // The prefix takes 7 + 160 + 5 = 172 characters, which leaves at most 127 for the reason and
    // the line break under the limit of 300.
    EXPECT_EQ(r.err.rfind("t720x: " + std::string(160, 'A') + "...: ", 0), 0u) << r.err.substr(0, 300);
}

TEST(T720xMessages, HelpListsTheMachinesOfTheOneTable) {
    const ToolRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Machines (-m, or T720X_MACHINE):\n" + machine::machine_kinds_usage()), std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace t720x::testing
