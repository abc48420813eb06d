// The shell completion of t720x and t720x-sim, as bash runs it: its
// completion function on command lines of the built programs, what it
// leaves in COMPREPLY checked, the part names against the programs' tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/sim/nvram/nvram_part.h"
#include "testing/pty_terminal.h"
#include "testing/temp_folder.h"
#include "tools/t720x/commands.h"

namespace {

using Words = std::vector<std::string>;

// One command line without its program name. The last of words is the one being completed, so a
// trailing "" asks for whatever can come next.
struct Case {
    Words words;
    Words wanted;
    bool exactly;  // false: the offers hold these, and may hold more
};

// Brackets keep an empty word visible in a failure message, as [].
std::string show(const Words& words) {
    std::string text;
    for (const std::string& w : words) text += "[" + w + "]";
    return text;
}

// GoogleTest builds a new fixture for each test, so files made in one test's folder can't turn up
// among another's offers.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so offers() is not reached
        // without a completion script to load.
        if (std::string(BASH_PATH).empty() || std::string(BASH_COMPLETION_SCRIPT).empty() ||
            !std::filesystem::exists(BASH_COMPLETION_SCRIPT)) {
            GTEST_SKIP() << "bash or bash-completion is not installed (scripts/install-deps installs it)";
        }
    }

    // The offers for the last of `words`, sorted, with the program as the
    // first word; run in the test's folder, where file names complete.
    Words offers(const std::string& program, const Words& words) const {
        test_support::PtyTerminal::Options o;
        // Bash runs the script at COMPLETE_WORDS_PATH; what follows are that script's arguments,
        // ending with the program and the words to complete.
        o.argv = {BASH_PATH, COMPLETE_WORDS_PATH, BASH_COMPLETION_SCRIPT, COMPLETION_PATH, program};
        o.argv.insert(o.argv.end(), words.begin(), words.end());
        o.directory = folder.path().string();
        // The state directory lies inside the temporary folder, which keeps the run away from the
        // user's own state.
        o.env = {{"XDG_STATE_HOME", (folder.path() / "state").string()}, {"T720X_MACHINE", ""}};
        const test_support::DetachedRun run = test_support::run_without_terminal(o, std::chrono::seconds(60));
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value. After a failed run the output is still parsed and compared.
        EXPECT_TRUE(run.result.exited && run.result.status == 0) << run.err;
        EXPECT_EQ(run.err, "");
        Words lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) {
            // Blank lines are dropped, so a run that offers nothing gives an empty list and
            // matches an empty wanted list.
            if (!line.empty()) lines.push_back(line);
        }
        // Sorting takes the order of the offers out of the comparison. Duplicates stay, so a word
        // offered twice fails an exact case.
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    void expect_offers(const std::string& program, const std::vector<Case>& cases) const {
        for (const Case& c : cases) {
            const Words offered = offers(program, c.words);
            // An exact case with nothing wanted demands that nothing is offered; in a loose case
            // an empty list would pass whatever came back.
            if (c.exactly) {
                EXPECT_EQ(offered, sorted(c.wanted)) << show(c.words);
            } else {
                EXPECT_TRUE(holds(offered, c.wanted)) << show(c.words) << " offered " << show(offered);
            }
        }
    }
    static Words sorted(Words words) {
        std::sort(words.begin(), words.end());
        return words;
    }
    static bool holds(const Words& offered, const Words& wanted) {
        return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
            return std::find(offered.begin(), offered.end(), w) != offered.end();
        });
    }

    test_support::TempFolder folder;
};

TEST_F(Completion, T720xCommandsOptionsAndValuesComeFromTheProgram) {
    // The file and the folder share only their "b", so "bo" must complete to board.hex alone and
    // "be" to bench alone. The content is just an Intel HEX end-of-file record.
    std::ofstream(folder.path() / "board.hex") << ":00000001FF\r\n";
    std::filesystem::create_directory(folder.path() / "bench");
    // Loose cases name only some of the offers, so a new subcommand or option doesn't break them.
    // An exact case has to be updated when the program gains a matching word.
    const std::vector<Case> cases = {
        {{""}, {"device", "image"}, true},
        {{"dev"}, {"device"}, true},
        {{"--ver"}, {"--version"}, true},
        {{"device", ""}, {"list", "read", "write"}, false},
        {{"image", "c"}, {"convert"}, true},
        {{"device", "write", "--"}, {"--part", "--device", "--all-boards", "--verify", "--help"}, false},
        // A choice the option's check spells out.
        {{"device", "write", "board.hex", "--verify", ""}, {"config", "full"}, true},
        {{"image", "new", "x.hex", "--format", "b"}, {"binary"}, true},
        // File names where a file goes, also after an option's value.
        {{"image", "show", "bo"}, {"board.hex"}, true},
        {{"device", "write", "--part", "24C02", "bo"}, {"board.hex"}, true},
        {{"-m", "bench", "image", "show", "bo"}, {"board.hex"}, true},
        {{"-m", "be"}, {"bench"}, true},
        {{"--machine", "li"}, {"linux", "linux:dump="}, true},
        // After the file, the fields of image set.
        {{"image", "set", "board.hex", "device_"}, {"device_id="}, true},
        {{"image", "set", "board.hex", "bar"}, {"bar0=", "bar1=", "bar2=", "bar3=", "bar4="}, true},
    };
    expect_offers(T720X_PATH, cases);
}

TEST_F(Completion, T720xPartsAreThePartTable) {
    // Compared with the program's own table, so a part added there needs no change here. The "AT"
    // check below spells its two names out and does need one.
    EXPECT_EQ(offers(T720X_PATH, {"device", "write", "board.hex", "--part", ""}), sorted(t720x::part_names()));
    EXPECT_EQ(offers(T720X_PATH, {"device", "write", "board.hex", "--part", "AT"}), (Words{"AT29C256", "AT29C512"}));
}

TEST_F(Completion, T720xSimCommandsOptionsAndFaultsComeFromItsUsage) {
    // Gives the "li" case a folder to complete to.
    std::filesystem::create_directory(folder.path() / "line");
    // Bash by default breaks words at colons, so an offer leaves out the slot: "01:03:nvram_s"
    // brings nvram_stuck_busy with no "01:03:" before it. The --badr0 values differ by command:
    // edit offers nvram as well, make does not.
    const std::vector<Case> cases = {
        {{""}, {"dump", "edit", "erase", "load", "make", "show"}, true},
        {{"--v"}, {"--version"}, true},
        {{"make", "line", "--b"}, {"--badr0", "--bios-fault", "--boards"}, true},
        {{"make", "line", "--"}, {"--no-addon", "--part", "--fault", "--dma-buffer"}, false},
        {{"edit", "--c"}, {"--clear-faults"}, true},
        {{"make", "li"}, {"line"}, true},
        {{"make", "line", "--badr0", ""}, {"io", "memory", "memory_below_1mb"}, true},
        {{"edit", "--badr0", ""}, {"io", "memory", "memory_below_1mb", "nvram"}, true},
        {{"make", "line", "--fault", "nvram_w"}, {"nvram_write_protected"}, true},
        // The text after a slot's colon is what bash replaces.
        {{"make", "line", "--fault", "7:nvram_s"}, {"nvram_stuck_busy"}, true},
        {{"make", "line", "--fault", "01:03:nvram_s"}, {"nvram_stuck_busy"}, true},
        {{"edit", "--fault", "mbef_never_s"}, {"mbef_never_sets="}, true},
        {{"edit", "--bios-fault", "carry"}, {"carry_set", "carry_set_everywhere"}, true},
        // A number is the user's to type.
        {{"make", "line", "--boards", ""}, {}, true},
        {{"dump", "--slot", ""}, {}, true},
    };
    expect_offers(T720X_SIM_PATH, cases);
}

TEST_F(Completion, T720xSimPartsAreThePartTable) {
    Words parts;
    for (const machine::sim::NvramPartInfo& part : machine::sim::nvram_parts()) parts.push_back(part.name);
    // "none" is offered along with the parts but is added by hand here, after the names taken from
    // the table.
    parts.push_back("none");
    EXPECT_EQ(offers(T720X_SIM_PATH, {"make", "line", "--part", ""}), sorted(parts));
    // A slot before the part, given as one number or as two joined by a colon, must not hinder the
    // match: "5:24C0" is matched as "24C0" and the offers come back without the "5:".
    EXPECT_EQ(offers(T720X_SIM_PATH, {"make", "line", "--part", "5:24C0"}), (Words{"24C01", "24C02", "24C04", "24C08"}));
    EXPECT_EQ(offers(T720X_SIM_PATH, {"make", "line", "--part", "01:03:AT"}), (Words{"AT29C256", "AT29C512"}));
}

}  // namespace
