// The machine's own files are never a board's nvRAM file, and what a killed
// run left under their temporary names is gone at the next open.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "machine/sim/machine_lock.h"
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

namespace fs = std::filesystem;

// Two boards with 24C02 parts: slot 5 with `file`, slot 6 with "other.nvram".
std::string two_boards(const std::string& file) {
    // The name goes into the JSON as it stands, without escaping, so it must hold no quote or
    // backslash.
    return R"({"devices": [{"kind": "t720x", "slot": 5, "nvram": {"part": "24C02", "file": ")" + file +
           R"("}}, {"kind": "t720x", "slot": 6, "nvram": {"part": "24C02", "file": "other.nvram"}}]})";
}

class OwnFiles : public SimFixture {};

// Each case gives slot 5 a name that leads to a file already spoken for, by spelling, link or
// temporary pattern. The open must fail with the exact message, and must leave the description and
// the lock file as they were.
TEST_F(OwnFiles, ABoardCannotTakeTheDescriptionItsLockOrAnotherBoardsFile) {
    const std::string other = "the nvRAM file of the board at bus 0 slot 6 function 0";
    struct Case {
        const char* file;
        std::function<void(const fs::path& folder)> set_up;
        std::string which;
        const char* board = "slot 5";
        const char* named = nullptr;  // the name the message gives, when not `file`
    } cases[] = {
        {"machine.json.lock", nullptr, "the machine's lock file"},
        {"machine.json", nullptr, "the machine description"},
        {"./machine.json.lock", nullptr, "the machine's lock file"},
        {"lock.nvram", [](const fs::path& f) { fs::create_symlink("machine.json.lock", f / "lock.nvram"); },
         "the machine's lock file"},
        {"here/machine.json", [](const fs::path& f) { fs::create_directory_symlink(".", f / "here"); },
         "the machine description"},
        {"copy.nvram", [](const fs::path& f) { fs::create_hard_link(f / "machine.json", f / "copy.nvram"); },
         "the machine description under another name"},
        {"twin.nvram",
         [](const fs::path& f) {
             // The link needs an existing target to resolve to, and 256 bytes is the capacity of a
             // 24C02. Slot 5 reaches other.nvram through the link, so the clash is reported at
             // slot 6, which names that file directly; hence this case's own `board` and `named`.
             std::ofstream(f / "other.nvram", std::ios::binary) << std::string(256, '\xFF');
             fs::create_symlink("other.nvram", f / "twin.nvram");
         },
         "the nvRAM file of the board at bus 0 slot 5 function 0", "slot 6", "other.nvram"},
        {".other.nvram.Ab12Cd.tmp", nullptr, "a temporary name of " + other},
        {".machine.json.q0Z9xY.tmp", nullptr, "a temporary name of the machine description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The cases share one folder, so links and files of the case before must go first.
        // remove_all deletes a symbolic link itself and does not follow it.
        for (const auto& entry : fs::directory_iterator(folder())) fs::remove_all(entry.path());
        const std::string text = two_boards(c.file);
        const fs::path path = write_description(text);
        std::ofstream(lock_path(path)) << "lock";
        // This runs after the description and lock file exist, because a hard link can't be made
        // to a missing file.
        if (c.set_up) c.set_up(folder());
        const auto m = open_sim_machine(path);
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error(), fs::canonical(path).string() + ": devices: the board at bus 0 " + c.board +
                                 " function 0 names \"" + (c.named != nullptr ? c.named : c.file) +
                                 "\" as its nvRAM file, which is " + c.which);
        // For copy.nvram this matters most: a write through the hard link would change the
        // description itself.
        EXPECT_EQ(contents(path), text);
        EXPECT_EQ(contents(lock_path(path)), "lock");
    }
}

TEST_F(OwnFiles, FilesOfTheirOwnBesideThemAreTaken) {
    // Names that only look alike are other files.
    auto m = open(two_boards("machine.json.lock.nvram"));
    ASSERT_TRUE(m);
    // The machine holds its lock while it lives, so it must be gone before the same description is
    // opened again.
    m.reset();
    EXPECT_TRUE(open(two_boards("other.nvram.Ab12C")));
}

TEST_F(OwnFiles, WhatAKilledRunLeftUnderTheirTemporaryNamesIsRemovedAtTheNextOpen) {
    const fs::path f = folder();
    // The returned machine is a temporary that dies with this statement, which frees the lock for
    // reopen() below.
    ASSERT_TRUE(open(board_machine("24C02")));
    const std::vector<std::string> stale = {".board.nvram.Xy12Za.tmp", ".machine.json.Qw12Er.tmp"};
    // Each name misses the pattern of a dot, one of this machine's file names, a dot, six
    // characters and ".tmp". For example, Xy12Z has five characters, and other.nvram is not a file
    // this machine names.
    const std::vector<std::string> kept = {"board.nvram.bak", ".board.nvram.Xy12Z.tmp", ".other.nvram.Ab12Cd.tmp",
                                           ".board.nvramAb12Cd.tmp", "board.nvram.Ab12Cd"};
    for (const auto& name : stale) std::ofstream(f / name) << "half";
    for (const auto& name : kept) std::ofstream(f / name) << "mine";
    // This directory and the link below fit the pattern exactly, yet must stay: the clean-up takes
    // regular files. The link points at a kept file, whose contents are checked too.
    fs::create_directory(f / ".board.nvram.Dir123.tmp");
    fs::create_symlink("board.nvram.bak", f / ".board.nvram.Lnk123.tmp");
    ASSERT_TRUE(reopen());
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(f / name)) << name;
    for (const auto& name : kept) EXPECT_EQ(contents(f / name), "mine") << name;
    EXPECT_TRUE(fs::is_directory(f / ".board.nvram.Dir123.tmp"));
    EXPECT_TRUE(fs::is_symlink(f / ".board.nvram.Lnk123.tmp"));
}

}  // namespace
}  // namespace machine::sim::testing
