// t720x-sim reads T720X_MACHINE as the programs do, and shows what it
// echoes escaped.
#include <gtest/gtest.h>

#include <fstream>

#include "machine/sim/sim_machine.h"
#include "testing/scoped_env.h"
#include "testing/temp_folder.h"
#include "tools/t720x_sim/tests/tool_run.h"

namespace {

using namespace t720x_sim::testing;
using test_support::CurrentFolder;
using test_support::ScopedEnv;

// A machine folder whose name begins with "linux" in the current folder,
// and the default machine, each with contents on its board.
class MachineChoice : public ::testing::Test {
protected:
    // The relative name "linuxlab" lands in the temporary current folder that here_ sets up. Both
    // nvRAM files then get the same known bytes, so a write to the wrong machine shows.
    void SetUp() override {
        ASSERT_EQ(run({"make", "linuxlab"}).status, 0);
        ASSERT_TRUE(machine::sim::write_default_machine(default_folder()));
        std::ofstream(lab_nvram(), std::ios::binary) << kept_bytes;
        std::ofstream(default_nvram(), std::ios::binary) << kept_bytes;
    }
    std::filesystem::path default_folder() const { return here_.path() / "state" / "t720x"; }
    std::string lab_nvram() const { return (here_.path() / "linuxlab" / "t720x-b0-s5.nvram").string(); }
    std::string default_nvram() const { return (default_folder() / "t720x-b0-s5.nvram").string(); }

    CurrentFolder here_;
    // Must stay declared after here_, because its initialiser uses here_.path() and members are
    // constructed in the order of declaration.
    ScopedEnv state_{"XDG_STATE_HOME", (here_.path() / "state").string()};
};

TEST_F(MachineChoice, AFolderNamedLinuxlabIsTheSimulatedMachineInIt) {
    ScopedEnv choice("T720X_MACHINE", "linuxlab");
    const ToolRun erased = run({"erase"});
    ASSERT_EQ(erased.status, 0) << erased.err;
    // An erased 24C02 is 256 bytes of FFh. No -m is given, so the variable alone chose this
    // machine.
    EXPECT_EQ(file_contents(lab_nvram()), std::string(256, '\xFF'));
    EXPECT_EQ(file_contents(default_nvram()), kept_bytes) << "the default machine was not named";
    const ToolRun shown = run({"show"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("linuxlab/t720x-b0-s5.nvram"), std::string::npos) << shown.out;
}

TEST_F(MachineChoice, RealHardwareIsRefusedAndNoOtherMachineTouched) {
    const struct {
        const char* variable;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"linux", {"erase"},
         "T720X_MACHINE=linux is real hardware, not a simulated machine: t720x-sim works on a machine description"},
        {"linux:dump=pc.dump", {"erase"},
         "T720X_MACHINE=linux:dump=pc.dump is real hardware, not a simulated machine: t720x-sim works on a machine "
         "description"},
        {"linux:", {"erase"}, "T720X_MACHINE=linux:: not a machine; use linux, or linux:dump=FILE"},
        {"linuxlab", {"erase", "-m", "linux"},
         "-m linux is real hardware, not a simulated machine: t720x-sim works on a machine description"},
    };
    // The messages name where the choice came from. In the last case -m wins over a variable that
    // names a usable machine, and the message blames -m. For "linux:" the first colon belongs to
    // the value and the second to the message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        ScopedEnv choice("T720X_MACHINE", c.variable);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "t720x-sim: " + c.message + "\n");
        EXPECT_EQ(file_contents(lab_nvram()), kept_bytes);
        EXPECT_EQ(file_contents(default_nvram()), kept_bytes);
    }
}

TEST_F(MachineChoice, UsageListsTheSimulatedKindsOfTheOneTable) {
    const ToolRun help = run({"--help"});
    EXPECT_NE(help.out.find("  unset "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("  DESCRIPTION "), std::string::npos) << help.out;
    // Two spaces before and one after match a name in the list of kinds, not a mention of linux
    // elsewhere in the usage.
    EXPECT_EQ(help.out.find("  linux "), std::string::npos) << help.out;
}

// A name or an argument holding an escape sequence, a bell or a newline is
// echoed escaped, on one line; a pasted argument is cut.
TEST_F(MachineChoice, ControlCharactersAreEscapedAndALongArgumentCut) {
    const std::string title = "x\x1b]0;owned\a\nmore";
    const ToolRun option = run({"show", "--colour" + title});
    EXPECT_EQ(option.status, 2);
    // Only the first line is compared. Had the argument's newline been echoed as it stands, that
    // line would stop before "more" and the comparison would fail.
    EXPECT_EQ(option.err.substr(0, option.err.find('\n') + 1),
              "t720x-sim: unknown option --colourx\\u001B]0;owned\\u0007\\u000Amore\n");
    EXPECT_EQ(option.err.find('\x1b'), std::string::npos);

    const ToolRun missing = run({"show", "-m", "m\x9b" "31m.json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("t720x-sim: m\\x9B31m.json: cannot open", 0), 0u) << missing.err;
    EXPECT_TRUE(one_line(missing.err)) << missing.err;

    // A slot of 100,000 digits is a bad command line, and its echo must end in "..." within a line
    // of fewer than 200 characters.
    const ToolRun pasted = run({"dump", "--slot", std::string(100'000, '7')});
    EXPECT_EQ(pasted.status, 2);
    const std::string line = pasted.err.substr(0, pasted.err.find('\n'));
    EXPECT_LT(line.size(), 200u) << line.substr(0, 300);
    EXPECT_NE(line.find("7..."), std::string::npos) << line.substr(0, 300);
}

}  // namespace
