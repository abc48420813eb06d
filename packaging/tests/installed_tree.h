#pragma once
// Running the programs of an installed or unpacked tree (PREFIX/bin beside
// PREFIX/share) the way a user does, on a simulated machine kept in a test
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/pty_terminal.h"

namespace package_test {

// A command run to its end without a terminal, in `folder`, with the
// default simulated machine (if one is used) and man's and the tools'
// state inside `folder`.
test_support::DetachedRun run_in(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                                 std::vector<std::pair<std::string, std::string>> env = {});

// Every file and link under `root`, by path relative to it, with its mode
// and (for files) its bytes, one line each: two trees are the same when
// these are equal.
std::vector<std::string> tree_listing(const std::filesystem::path& root);

// The programs of PREFIX/bin run from there, in a folder of `scratch` that
// holds nothing of theirs: --version of each, a simulated line made with
// t720x-sim and written with t720x, the help file listed by helpc, promkit
// showing its help with F1, pcidiag reaching its menu.
void expect_programs_run(const std::filesystem::path& prefix, const std::filesystem::path& scratch);

// promkit from `program` on a terminal in `folder`: F1 in the main menu,
// the help window's text, then Esc twice to the end.
std::string promkit_help_window(const std::filesystem::path& program, const std::filesystem::path& folder);

}  // namespace package_test
