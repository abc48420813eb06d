// Every fault of the description's schema through t720x-sim: offered by
// the usage, taken by make, written to the file, read back, shown in the
// form --fault takes, switched off by edit --clear-faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/sim/description.h"
#include "machine/sim/description_schema.h"
#include "testing/temp_folder.h"
#include "tools/t720x_sim/tests/tool_run.h"

namespace {

using namespace machine::sim;
using namespace t720x_sim::testing;

// The --fault arguments a row takes, as show gives them back, and one
// it refuses.
struct Arguments {
    // Each entry is one complete --fault argument, spelled exactly as show prints it, so the test
    // can compare the two texts directly.
    std::vector<std::string> taken;
    std::string refused;
};

// Derives the arguments from the row itself, so a fault added to the schema is tested without a
// change here. A flag is taken by its bare name and refused with a value.
Arguments arguments(const Field<BoardFaults>& f) {
    const std::string name = f.json;
    switch (f.kind) {
    case FieldKind::flag: return {{name}, name + "=1"};
    case FieldKind::numbers:
        // The two ends of the range are taken in one list. The refused number lies just outside
        // it: a row from 1 to 8 refuses 0. A row starting at 0 has no lower neighbour, as min - 1
        // on an unsigned value would wrap round, so a row from 0 to 31 refuses 32 instead.
        return {{name + "=" + std::to_string(f.min) + "," + std::to_string(f.max)},
                f.min > 0 ? name + "=" + std::to_string(f.min - 1) : name + "=" + std::to_string(f.max + 1)};
    case FieldKind::choice: {
        Arguments a;
        for (const Choice& c : f.choices) {
            // The choice a fresh BoardFaults already holds is no fault and must be refused, while
            // each other choice gives an argument of its own.
            if (c.value == f.get(BoardFaults{})) a.refused = name + "=" + c.name;
            else a.taken.push_back(name + "=" + c.name);
        }
        return a;
    }
    case FieldKind::number:
    case FieldKind::special: break;
    }
    // Records the failure and carries on, so a kind that arguments() doesn't handle fails the test
    // instead of being passed over.
    ADD_FAILURE() << name << ": no fault takes a kind like this";
    return {};
}

std::string usage() { return run({"--help"}).out; }

TEST(FaultTable, EveryBoardFaultGoesThroughMakeTheFileAndTheReader) {
    const test_support::TempFolder temp;
    const std::string help = usage();
    // Counts up for each make in the test, because make will not overwrite an existing machine.
    unsigned k = 0;
    for (const Field<BoardFaults>& f : board_fault_fields) {
        SCOPED_TRACE(f.json);
        // The leading space keeps a name from matching the tail of a longer one, and "=" is
        // expected just where the fault needs a value.
        EXPECT_NE(help.find(std::string(" ") + f.json + (f.kind == FieldKind::flag ? "" : "=")), std::string::npos)
            << "offered by the usage";
        const Arguments a = arguments(f);
        for (const std::string& taken : a.taken) {
            const std::string folder = (temp.path() / std::to_string(++k)).string();
            const ToolRun made = run({"make", folder, "--fault", taken});
            ASSERT_EQ(made.status, 0) << made.err;
            const auto d = read_description(folder + "/machine.json");
            ASSERT_TRUE(d) << d.error();
            // Equality with the whole text also shows that no second fault was switched on.
            EXPECT_EQ(board_faults_text(d->boards.at(0).faults), taken);
            EXPECT_NE(run({"show", "-m", folder}).out.find("    faults: " + taken + "\n"), std::string::npos);
            ASSERT_EQ(run({"edit", "-m", folder, "--clear-faults"}).status, 0);
            const auto cleared = read_description(folder + "/machine.json");
            ASSERT_TRUE(cleared) << cleared.error();
            EXPECT_EQ(board_faults_text(cleared->boards.at(0).faults), "");
        }
        const std::string folder = (temp.path() / std::to_string(++k)).string();
        const ToolRun refused = run({"make", folder, "--fault", a.refused});
        EXPECT_EQ(refused.status, 1) << a.refused;
        EXPECT_EQ(refused.err, "t720x-sim: bad value for the board fault \"" + a.refused + "\"\n");
    }
}

TEST(FaultTable, EveryBiosFaultGoesThroughMakeTheFileAndTheReader) {
    const test_support::TempFolder temp;
    const std::string help = usage();
    // The match starts at the newline before the heading, so the search for the end of the line
    // begins one character later. The added space lets the last name be found between spaces like
    // the others.
    const auto heading = help.find("\nBIOS faults:");
    ASSERT_NE(heading, std::string::npos);
    const std::string offered = help.substr(heading, help.find('\n', heading + 1) - heading) + " ";
    unsigned k = 0;
    for (const BiosFault& f : bios_faults) {
        SCOPED_TRACE(f.name);
        EXPECT_NE(offered.find(std::string(" ") + f.name + " "), std::string::npos) << offered;
        const std::string folder = (temp.path() / std::to_string(++k)).string();
        ASSERT_EQ(run({"make", folder, "--bios-fault", f.name}).status, 0);
        const auto d = read_description(folder + "/machine.json");
        ASSERT_TRUE(d) << d.error();
        for (const BiosFault& other : bios_faults) {
            // Exactly the fault asked for may be in its faulty state. `on` is the flag value that
            // means faulty, and the address comparison tells the row under test from the rest.
            EXPECT_EQ(d->bios.*(other.flag) == other.on, &other == &f) << other.name;
        }
        if (f.listed) {
            EXPECT_NE(run({"show", "-m", folder}).out.find(std::string(", fault ") + f.name + "\n"), std::string::npos);
        }
        ASSERT_EQ(run({"edit", "-m", folder, "--clear-faults"}).status, 0);
        const auto cleared = read_description(folder + "/machine.json");
        ASSERT_TRUE(cleared) << cleared.error();
        EXPECT_NE(cleared->bios.*(f.flag), f.on);
    }
}

}  // namespace
