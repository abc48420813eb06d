// The man pages as man shows them: each renders without a warning, has the
// sections a user looks for and names what the programs read; t720x's page
// covers every command and option that the program itself lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pty_terminal.h"
#include "testing/temp_folder.h"

namespace {

using test_support::DetachedRun;
using test_support::PtyTerminal;

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

DetachedRun run(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    PtyTerminal::Options o;
    o.argv = argv;
    o.directory = folder.string();
    // man's own caches and settings stay in the test's folder.
    o.env = {{"MANWIDTH", "80"}, {"HOME", folder.string()}, {"MANPAGER", "cat"}, {"PAGER", "cat"}};
    return test_support::run_without_terminal(o, std::chrono::seconds(60));
}

class ManPages : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(MAN_PATH).empty()) GTEST_SKIP() << "man is not installed (scripts/install-deps installs man-db)";
        if (std::string(MAN_FOLDER).empty()) GTEST_SKIP() << "scdoc is not installed: the build made no man pages";
    }
    // The page as man renders it for a terminal of 80 columns, overstrikes
    // taken out; a warning of the formatter fails the test.
    std::string rendered(const std::string& page) const {
        const std::filesystem::path file = std::filesystem::path(MAN_FOLDER) / (page + ".1.gz");
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        const DetachedRun r = run({MAN_PATH, "--warnings", "-l", file.string()}, folder.path());
        EXPECT_TRUE(r.result.exited && r.result.status == 0) << page << ": " << r.err;
        EXPECT_EQ(r.err, "") << page;
        std::string text;
        for (std::size_t i = 0; i < r.out.size(); ++i) {
            if (r.out[i] == '\b' && !text.empty()) {
                text.pop_back();
                continue;
            }
            text += r.out[i];
        }
        return text;
    }
    test_support::TempFolder folder;
};

TEST_F(ManPages, EachRendersWithoutWarningsAndHasItsSectionsAndFacts) {
    const std::vector<std::string> sections = {"NAME",        "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT",
                                               "FILES",       "EXIT STATUS", "EXAMPLES"};
    // What every page names: the variables and files of the tool set.
    const std::vector<std::string> facts = {"T720X_MACHINE", "XDG_STATE_HOME", "TERM", "PROMKIT.HLP",
                                            "idfile.doc",    "diagnos.err",    "machine.json", "--version"};
    const std::vector<std::string> pages = split(MAN_PAGES, ',');
    ASSERT_EQ(pages.size(), 5u);
    for (const std::string& page : pages) {
        const std::string text = rendered(page);
        for (const std::string& section : sections) {
            EXPECT_NE(text.find("\n" + section + "\n"), std::string::npos) << page << ": no " << section;
        }
        EXPECT_TRUE(text.find("\nOPTIONS\n") != std::string::npos || text.find("\nCOMMANDS\n") != std::string::npos)
            << page;
        for (const std::string& fact : facts) EXPECT_NE(text.find(fact), std::string::npos) << page << ": " << fact;
        EXPECT_NE(text.find("t720x-tools " T720X_VERSION), std::string::npos) << page << ": the version";
        EXPECT_EQ(text.find('@'), std::string::npos) << page << ": a setting left unfilled";
    }
}

// The commands under one level of t720x's help ("image", "image show"),
// each with the options its help lists.
struct CommandHelp {
    std::string path;
    std::vector<std::string> options;
};

void walk(const std::vector<std::string>& path, const std::filesystem::path& folder, std::vector<CommandHelp>& found) {
    std::vector<std::string> argv = {T720X_PATH};
    argv.insert(argv.end(), path.begin(), path.end());
    argv.push_back("--help");
    const DetachedRun r = run(argv, folder);
    ASSERT_EQ(r.result.status, 0) << r.err;
    std::vector<std::string> subcommands;
    CommandHelp here;
    for (std::size_t i = 0; i < path.size(); ++i) here.path += (i ? " " : "") + path[i];
    std::string section;
    const std::regex option_names("^  (-[^ ]+)");
    for (const std::string& line : split(r.out, '\n')) {
        if (line.back() == ':' && line.front() != ' ') {
            section = line;
            continue;
        }
        std::smatch m;
        if (section == "Subcommands:" && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            subcommands.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (section == "Options:" && std::regex_search(line, m, option_names)) {
            for (const std::string& name : split(m[1].str(), ',')) {
                if (name != "-h" && name != "--help") here.options.push_back(name);
            }
        }
    }
    found.push_back(here);
    for (const std::string& sub : subcommands) {
        std::vector<std::string> deeper = path;
        deeper.push_back(sub);
        walk(deeper, folder, found);
    }
}

TEST_F(ManPages, T720xPageCoversEveryCommandAndOption) {
    const std::string text = rendered("t720x");
    std::vector<CommandHelp> commands;
    walk({}, folder.path(), commands);
    ASSERT_GE(commands.size(), 8u);
    for (const CommandHelp& command : commands) {
        // Each command has a heading of its own.
        if (!command.path.empty()) {
            EXPECT_NE(text.find("\n   " + command.path), std::string::npos) << "no heading for " << command.path;
        }
        for (const std::string& option : command.options) {
            EXPECT_NE(text.find(option), std::string::npos) << command.path << " " << option;
        }
    }
}

}  // namespace
