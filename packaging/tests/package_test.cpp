// The Debian package made from this build: its control fields, its tree
// (the same as `cmake --install` gives), and the programs run from it once
// unpacked into a test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installed_tree.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using package_test::run_in;
using test_support::DetachedRun;

std::string field(const fs::path& folder, const fs::path& deb, const std::string& name) {
    const DetachedRun r = run_in(folder, {DPKG_DEB_PATH, "--field", deb.string(), name});
    EXPECT_EQ(r.result.status, 0) << r.err;
    std::string value = r.out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

TEST(Package, UnpacksToTheInstalledTreeAndItsProgramsRunFromThere) {
    if (std::string(DPKG_DEB_PATH).empty() || std::string(DPKG_SHLIBDEPS_PATH).empty()) {
        GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is not installed (scripts/install-deps installs dpkg-dev)";
    }
    const test_support::TempFolder temp;
    const fs::path& folder = temp.path();

    // The package of this build, made where the test may write.
    DetachedRun r = run_in(folder, {CPACK_PATH, "-G", "DEB", "--config", BUILD_FOLDER "/CPackConfig.cmake", "-B",
                                    (folder / "package").string()});
    ASSERT_EQ(r.result.status, 0) << r.out << r.err;
    fs::path deb;
    for (const fs::directory_entry& e : fs::directory_iterator(folder / "package")) {
        if (e.path().extension() == ".deb") deb = e.path();
    }
    ASSERT_FALSE(deb.empty()) << r.out;

    EXPECT_EQ(field(folder, deb, "Package"), PACKAGE_NAME);
    EXPECT_EQ(field(folder, deb, "Version"), PROJECT_VERSION_TEXT);
    EXPECT_NE(field(folder, deb, "Maintainer").find('<'), std::string::npos);
    EXPECT_NE(field(folder, deb, "Description").find("T720x"), std::string::npos);
    // Worked out from the binaries: the C library and the terminal library
    // at least.
    const std::string depends = field(folder, deb, "Depends");
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libncursesw6"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libpci3"), std::string::npos) << "loaded at run time, named by hand: " << depends;

    r = run_in(folder, {DPKG_DEB_PATH, "-x", deb.string(), (folder / "root").string()});
    ASSERT_EQ(r.result.status, 0) << r.err;
    const fs::path usr = folder / "root/usr";

    std::vector<std::string> wanted = {
        "bin/promkit", "bin/pcidiag", "bin/t720x", "bin/t720x-sim", "bin/helpc", "share/t720x/PROMKIT.HLP",
        "share/bash-completion/completions/t720x", "share/bash-completion/completions/t720x-sim",
        "share/doc/" PACKAGE_NAME "/README.md", "share/doc/" PACKAGE_NAME "/copyright",
        "share/doc/" PACKAGE_NAME "/changelog.gz"};
    if (MAN_PAGES_BUILT) {
        for (const char* page : {"promkit", "pcidiag", "t720x", "t720x-sim", "helpc"}) {
            wanted.push_back(std::string("share/man/man1/") + page + ".1.gz");
        }
    }
    for (const std::string& file : wanted) EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
    for (const char* program : {"promkit", "pcidiag", "t720x", "t720x-sim", "helpc"}) {
        EXPECT_EQ(fs::status(usr / "bin" / program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    }
    std::size_t files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder / "root")) files += e.is_regular_file();
    EXPECT_EQ(files, wanted.size()) << "the package holds only what is installed: no tests, benchmarks or fuzzers";

    // `cmake --install` into a prefix of the test's own gives the same tree
    // (stripped, as the package is).
    r = run_in(folder, {CMAKE_PATH, "--install", BUILD_FOLDER, "--prefix", (folder / "prefix/usr").string(), "--strip"});
    ASSERT_EQ(r.result.status, 0) << r.err;
    EXPECT_EQ(package_test::tree_listing(folder / "prefix/usr"), package_test::tree_listing(usr));

    package_test::expect_programs_run(usr, folder);
}

}  // namespace
