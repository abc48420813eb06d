// The one table of machine kinds: how a value of T720X_MACHINE is read,
// and the usage texts and README's table, which must say what it says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "machine/machine.h"

namespace {

// Folds a choice into one string that EXPECT_EQ can compare: the kind's text with its operand in
// brackets, or "refused: " and the error. A kind with empty text, the one for no value at all, is
// shown as "unset".
std::string kind_of(const std::string& choice) {
    const auto chosen = machine::choose_machine(choice);
    if (!chosen) return "refused: " + chosen.error();
    const std::string text = machine::machine_kind_text(*chosen->kind);
    return (text.empty() ? "unset" : text) + " [" + chosen->operand + "]";
}

// "linux" counts as a kind when it stands alone, and a value starting with "linux:" must be a full
// dump form or is refused. Anything else is a path, with upper and lower case told apart. After
// "linux:dump=" the rest is the file name untouched, so "a:b=c" keeps its colon and equals sign.
// Control characters are escaped in the message, so they don't reach a terminal raw.
TEST(MachineKinds, AValueIsAKindOnlyByItsWholeName) {
    const struct {
        const char* choice;
        std::string kind;
    } cases[] = {
        {"", "unset []"},
        {"linux", "linux []"},
        {"linux:dump=/tmp/pc.dump", "linux:dump=FILE [/tmp/pc.dump]"},
        {"linux:dump=a:b=c", "linux:dump=FILE [a:b=c]"},
        // Folders and files whose names begin like a kind are paths.
        {"linuxlab", "DESCRIPTION [linuxlab]"},
        {"linux-rig/machine.json", "DESCRIPTION [linux-rig/machine.json]"},
        {"./linux", "DESCRIPTION [./linux]"},
        {"/srv/linux:dump=x", "DESCRIPTION [/srv/linux:dump=x]"},
        {"Linux", "DESCRIPTION [Linux]"},
        {"linux:", "refused: T720X_MACHINE=linux:: not a machine; use linux, or linux:dump=FILE"},
        {"linux:dump=", "refused: T720X_MACHINE=linux:dump=: not a machine; use linux, or linux:dump=FILE"},
        {"linux:sysfs=/sys", "refused: T720X_MACHINE=linux:sysfs=/sys: not a machine; use linux, or linux:dump=FILE"},
        {"linux:\x1b]0;x\a", "refused: T720X_MACHINE=linux:\\u001B]0;x\\u0007: not a machine; use linux, or linux:dump=FILE"},
    };
    for (const auto& c : cases) EXPECT_EQ(kind_of(c.choice), c.kind) << c.choice;
    // The value alone is 5000 characters past its prefix, so a message under 200 can't be quoting
    // it in full.
    const auto long_one = machine::choose_machine("linux:" + std::string(5000, 'x'));
    ASSERT_FALSE(long_one);
    EXPECT_LT(long_one.error().size(), 200u) << "a long value is cut in the message";
}

TEST(MachineKinds, EveryKindIsInTheUsageAndOnlySimulatedOnesHaveADescription) {
    const std::string all = machine::machine_kinds_usage();
    const std::string simulated = machine::machine_kinds_usage(true);
    for (const machine::MachineKind& k : machine::machine_kinds()) {
        std::string text = machine::machine_kind_text(k);
        if (text.empty()) text = "unset";
        // The two leading spaces and the one behind make this match a whole entry. Without the
        // last one, "linux" would also be found in the entry of "linux:dump=FILE".
        const std::string line = "  " + text + " ";
        EXPECT_NE(all.find(line), std::string::npos) << text;
        EXPECT_NE(all.find(std::string(k.help) + "\n"), std::string::npos) << text;
        // This checks both directions: a kind with a description must be in the short usage, and
        // one without must be absent from it.
        EXPECT_EQ(simulated.find(line) != std::string::npos, k.description != nullptr) << text;
    }
}

// README's table of T720X_MACHINE values is the table's rows, in its order.
TEST(MachineKinds, ReadmeTableIsTheTable) {
    // README_FILE is a macro that must be defined as the path when this test is compiled.
    std::ifstream readme(README_FILE);
    ASSERT_TRUE(readme) << README_FILE;
    std::vector<std::string> rows;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == "| value | machine |") {
            in_table = true;
            continue;
        }
        // Lines before the table's heading are passed over, as is the separator row below it. The
        // first later line that doesn't start with a bar ends the table, so other tables in the
        // README are not read.
        if (!in_table || line == "|---|---|") continue;
        if (!line.starts_with("|")) break;
        rows.push_back(line);
    }
    std::vector<std::string> expected;
    for (const machine::MachineKind& k : machine::machine_kinds()) {
        const std::string text = machine::machine_kind_text(k);
        // Kinds with text appear in backquotes, while "unset" is a description and not a value to
        // type, so it has none.
        expected.push_back("| " + (text.empty() ? std::string("unset") : "`" + text + "`") + " | " +
                           std::string(k.help) + " |");
    }
    EXPECT_EQ(rows, expected);
}

}  // namespace
