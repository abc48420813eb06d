// README's production session, run as a user would paste it: its commands
// in an empty folder, where build/bin holds the binaries just built, and
// what they print compared with what README shows. A change to the tools'
// output that README does not follow fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The console block of the section: every line from the first "$ " on.
std::string console_block(const std::string& readme, const std::string& section) {
    const std::size_t heading = readme.find("\n## " + section + "\n");
    if (heading == std::string::npos) return {};
    const std::string fence = "```console\n";
    const std::size_t start = readme.find(fence, heading);
    const std::size_t end = readme.find("\n```", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    return readme.substr(start + fence.size(), end + 1 - start - fence.size());
}

struct Command {
    std::string text;  // as README shows it, "$ " and line breaks included
    std::string shell;  // what the shell runs
};

// The commands of a block: a line that starts with "$ ", and the lines it
// continues onto with a backslash.
std::vector<Command> commands_of(const std::string& block) {
    std::vector<Command> commands;
    std::istringstream lines(block);
    bool continued = false;
    for (std::string line; std::getline(lines, line);) {
        if (!continued && line.rfind("$ ", 0) != 0) continue;
        if (!continued) commands.push_back({});
        commands.back().text += line + "\n";
        commands.back().shell += (continued ? line : line.substr(2)) + "\n";
        continued = !line.empty() && line.back() == '\\';
    }
    return commands;
}

// A script that prints each command as README shows it, then runs it, all
// of its output on one stream as a terminal shows it.
std::string script_of(const std::vector<Command>& commands) {
    std::string script = "exec 2>&1\n";
    for (const Command& c : commands) {
        script += "cat <<'README_COMMAND_END'\n" + c.text + "README_COMMAND_END\n" + c.shell;
    }
    return script;
}

std::string run_in(const fs::path& folder, const fs::path& script) {
    // The machine is the one the session makes; nothing of the user's.
    const std::string command = "cd '" + folder.string() + "' && env -u T720X_MACHINE HOME='" + folder.string() +
                                "' XDG_STATE_HOME='" + (folder / "state").string() + "' bash '" + script.string() +
                                "'";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "(bash did not start)";
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// What the commands print, run in an empty folder where build/bin holds
// the binaries just built.
std::string session_output(const std::vector<Command>& commands) {
    test_support::TempFolder scratch;
    const fs::path run_folder = scratch.path() / "session";
    fs::create_directories(run_folder / "build");
    fs::create_directory_symlink(T720X_BIN_DIR, run_folder / "build" / "bin");
    const fs::path script = scratch.path() / "session.sh";
    std::ofstream(script) << script_of(commands);
    return run_in(run_folder, script);
}

TEST(ReadmeExample, TheProductionSessionPrintsWhatReadmeShows) {
    const std::string block = console_block(text_of(T720X_README), "A production session");
    const std::vector<Command> commands = commands_of(block);
    // The session README promises: the ROM image made from nothing, and a
    // line of eight boards written.
    ASSERT_GE(commands.size(), 5u) << block;
    EXPECT_NE(block.find("t720x image new rom.hex --rom "), std::string::npos) << block;
    EXPECT_NE(block.find("--all-boards"), std::string::npos) << block;
    EXPECT_NE(block.find("\n8 boards: "), std::string::npos) << block;

    for (const char* program : {"t720x", "t720x-sim"}) {
        ASSERT_TRUE(fs::exists(fs::path(T720X_BIN_DIR) / program)) << program;
    }
    EXPECT_EQ(session_output(commands), block);
}

// The station's run: a line programmed, tested, and its JUnit file read.
TEST(ReadmeExample, TheTestStationsRunPrintsWhatReadmeShows) {
    const std::string block = console_block(text_of(T720X_README), "A test station's run");
    const std::vector<Command> commands = commands_of(block);
    ASSERT_GE(commands.size(), 6u) << block;
    EXPECT_NE(block.find("t720x device test --all-boards"), std::string::npos) << block;
    EXPECT_NE(block.find("--junit r.xml"), std::string::npos) << block;
    EXPECT_NE(block.find("\n8 boards: "), std::string::npos) << block;

    EXPECT_EQ(session_output(commands), block);
}

}  // namespace
