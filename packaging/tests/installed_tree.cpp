/*
 * Starts the programs of a tree, on a pseudo-terminal or without one, and checks their output,
 * screens and exit statuses. Both ways of starting take their environment from environment_in,
 * which by default puts home and state inside the run's folder. expect_programs_run ties the
 * helpers together, and its order matters: the simulated line is made first, then written, dumped
 * and finally shown to pcidiag. tree_listing stands apart and turns a folder into sorted text that
 * can be compared.
 */
#include "installed_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "screen/keys.h"

namespace package_test {

namespace fs = std::filesystem;
using test_support::DetachedRun;
using test_support::PtyTerminal;
namespace key = screen::key;

namespace {

// Defaults are added only for names the caller did not give. Passing T720X_MACHINE alone keeps
// that value and adds XDG_STATE_HOME as folder/state and HOME as the folder itself.
std::vector<std::pair<std::string, std::string>> environment_in(const fs::path& folder,
                                                                 std::vector<std::pair<std::string, std::string>> env) {
    const auto given = [&env](const std::string& name) {
        return std::any_of(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
    };
    if (!given("XDG_STATE_HOME")) env.emplace_back("XDG_STATE_HOME", (folder / "state").string());
    if (!given("T720X_MACHINE")) env.emplace_back("T720X_MACHINE", "");
    if (!given("HOME")) env.emplace_back("HOME", folder.string());
    return env;
}

// Stream buffer iterators skip no white space, so the bytes come through unchanged. A file that
// cannot be opened gives an empty string.
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expect_version(const fs::path& bin, const std::string& program, const fs::path& folder) {
    const DetachedRun r = run_in(folder, {(bin / program).string(), "--version"});
    EXPECT_TRUE(r.result.exited && r.result.status == 0) << program << ": " << r.err;
    // The whole output must match, so an extra line fails as well. PROJECT_VERSION_TEXT has to be
    // a string literal, since it is joined to its neighbours at compile time.
    EXPECT_EQ(r.out, program + " " PROJECT_VERSION_TEXT "\n") << program;
}

// The screen rows pcidiag ends a screen with, the cursor after the text.
bool screen_ends_with(const PtyTerminal& t, int row, int col, const std::string& last) {
    // Demanding the cursor right behind the text rules out a screen still being drawn: "q. exit
    // program" at column 19 is 15 characters long, so the cursor must be at column 34.
    return t.shows_at(row, col, last) && t.cursor_row() == row &&
           t.cursor_col() == col + static_cast<int>(last.size());
}

void expect_pcidiag_runs(const fs::path& program, const fs::path& folder, const std::string& machine) {
    PtyTerminal::Options o;
    o.argv = {program.string()};
    o.directory = folder.string();
    o.env = environment_in(folder, {{"T720X_MACHINE", machine}});
    PtyTerminal t(o);
    ASSERT_TRUE(t.wait_for([&] { return screen_ends_with(t, 22, 0, "Press any key..."); })) << t.screen_text();
    t.send_key(key::enter);
    // The prompt is the same as on the first screen; only the row, 24 instead of 22, tells that
    // the second screen has arrived.
    ASSERT_TRUE(t.wait_for([&] { return screen_ends_with(t, 24, 0, "Press any key..."); })) << t.screen_text();
    EXPECT_TRUE(t.contains("PCI Linkwright found.")) << t.screen_text();
    t.send_key(key::space);
    ASSERT_TRUE(t.wait_for([&] { return screen_ends_with(t, 7, 19, "q. exit program"); })) << t.screen_text();
    t.send_key(key::of_char('q'));
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited);
    // Leaving the menu with q ends pcidiag with status 1, so 0 would be a failure here.
    EXPECT_EQ(end.status, 1);
}

}  // namespace

DetachedRun run_in(const fs::path& folder, const std::vector<std::string>& argv,
                   std::vector<std::pair<std::string, std::string>> env) {
    PtyTerminal::Options o;
    o.argv = argv;
    o.directory = folder.string();
    o.env = environment_in(folder, std::move(env));
    return test_support::run_without_terminal(o, std::chrono::seconds(240));
}

std::vector<std::string> tree_listing(const fs::path& root) {
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        struct stat st {};
        // lstat describes a link itself, where stat would describe its target and fail on a
        // dangling link.
        if (::lstat(entry.path().c_str(), &st) != 0) {
            ADD_FAILURE() << "cannot look at " << entry.path();
            continue;
        }
        std::ostringstream line;
        // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky; the kind
        // of entry is written in words below. A mode of 0755 prints as 755.
        line << relative.string() << " mode " << std::oct << (st.st_mode & 07777) << std::dec;
        if (S_ISLNK(st.st_mode)) {
            line << " link to " << fs::read_symlink(entry.path()).string();
        } else if (S_ISREG(st.st_mode)) {
            // std::hash promises equal results only within one run of a program, so compare
            // listings made in the same process and do not store them.
            line << " file of " << st.st_size << " bytes, " << std::hash<std::string>{}(bytes_of(entry.path()));
        } else if (S_ISDIR(st.st_mode)) {
            line << " folder";
        } else {
            line << " something else";
        }
        lines.push_back(line.str());
    }
    // Directory iteration has no fixed order, so equal trees give equal lists only after sorting.
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string promkit_help_window(const fs::path& program, const fs::path& folder) {
    PtyTerminal::Options o;
    o.argv = {program.string()};
    o.directory = folder.string();
    o.env = environment_in(folder, {});
    PtyTerminal t(o);
    // F1 is sent only once both the menu's title and its key line are up. If they never appear,
    // the empty result makes the callers' searches for help text fail too.
    if (!t.wait_for([&] { return t.contains("[ Main Menu ]") && t.contains("[Alt-X]=Quit"); })) {
        ADD_FAILURE() << "no main menu:\n" << t.screen_text();
        return {};
    }
    t.send_key(key::f1);
    // The window's text comes after its frame; a message or a page both
    // end with the rows below the title, so wait for the screen to settle.
    if (!t.wait_for_text("[ Help ]")) ADD_FAILURE() << t.screen_text();
    t.settle(std::chrono::milliseconds(300));
    // Taken before Esc, which removes the window from the screen.
    const std::string shown = t.screen_text();
    t.send_key(key::esc);
    // Waiting for the title to go keeps the second Esc for the main menu, where it ends the
    // program.
    t.wait_for([&] { return !t.contains("[ Help ]"); });
    t.send_key(key::esc);
    const test_support::ExitResult end = t.wait_exit();
    EXPECT_TRUE(end.exited && end.status == 0) << t.screen_text();
    return shown;
}

void expect_programs_run(const fs::path& prefix, const fs::path& scratch) {
    const fs::path bin = prefix / "bin";
    const fs::path folder = scratch / "work";
    fs::create_directories(folder);
    for (const char* program : {"promkit", "pcidiag", "t720x", "t720x-sim", "helpc"}) {
        expect_version(bin, program, folder);
    }

    // A line of two boards made by the unpacked t720x-sim, an image made and
    // written into one of them by the unpacked t720x.
    DetachedRun r = run_in(folder, {(bin / "t720x-sim").string(), "make", "line", "--boards", "2"});
    // Fatal, because the steps below need the line and later the image; the checks that nothing
    // depends on use EXPECT.
    ASSERT_EQ(r.result.status, 0) << r.err;
    // The relative name given to "make" resolves against the run's folder, so this is the same
    // place as a full path.
    const std::string line = (folder / "line").string();
    r = run_in(folder, {(bin / "t720x").string(), "image", "new", "board.hex"}, {{"T720X_MACHINE", line}});
    ASSERT_EQ(r.result.status, 0) << r.err;
    r = run_in(folder, {(bin / "t720x").string(), "device", "write", "board.hex", "--part", "24C02", "--device", "00:06"},
               {{"T720X_MACHINE", line}});
    EXPECT_EQ(r.result.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("00:06  24C02  verified"), std::string::npos) << r.out;
    // Slot 6 is the board written above as 00:06, so the dump checks the write through a second
    // program.
    r = run_in(folder, {(bin / "t720x-sim").string(), "dump", "--slot", "6"}, {{"T720X_MACHINE", line}});
    EXPECT_EQ(r.result.status, 0) << r.err;
    EXPECT_NE(r.out.find("4C 4B 00 72"), std::string::npos) << "the IDs are in the board's nvRAM:\n" << r.out;

    r = run_in(folder, {(bin / "helpc").string(), "--list", (prefix / "share/t720x/PROMKIT.HLP").string()});
    EXPECT_EQ(r.result.status, 0) << r.err;
    EXPECT_NE(r.out.find("Load Memory Image"), std::string::npos) << r.out;

    // promkit started from a folder without a help file finds the one that
    // came with it; F1 on "Load Memory Image" shows that category's text.
    const std::string help = promkit_help_window(bin / "promkit", folder);
    EXPECT_NE(help.find("Replaces the image with one read from a file or from the"), std::string::npos) << help;
    EXPECT_EQ(help.find("Help file not found"), std::string::npos) << help;

    expect_pcidiag_runs(bin / "pcidiag", folder, line);
}

}  // namespace package_test
