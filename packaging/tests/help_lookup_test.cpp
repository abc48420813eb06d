// Where promkit looks for its help file, seen from outside: a promkit copied
// alone into a folder says where it looked, and finds the file once it is
// in ../share/t720x beside it, as in an unpacked or moved tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "build_settings.h"
#include "installed_tree.h"
#include "testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(HelpLookup, PromkitAloneNamesThePlacesThenFindsTheFileInShareBesideIt) {
    const test_support::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    fs::create_directories(root / "tree/bin");
    fs::create_directories(root / "work");
    fs::copy_file(PROMKIT_PATH, root / "tree/bin/promkit");

    const std::string missing = package_test::promkit_help_window(root / "tree/bin/promkit", root / "work");
    EXPECT_NE(missing.find("Help file not found:  PROMKIT.HLP"), std::string::npos) << missing;
    EXPECT_NE(missing.find("Looked for it in:"), std::string::npos) << missing;
    for (const fs::path& place : {root / "work/PROMKIT.HLP", root / "tree/bin/PROMKIT.HLP",
                                  root / "tree/share/t720x/PROMKIT.HLP",
                                  fs::path(settings::data_folder) / "PROMKIT.HLP"}) {
        EXPECT_NE(missing.find("  " + place.string()), std::string::npos) << place << "\n" << missing;
    }
    EXPECT_NE(missing.find("Press a key to continue."), std::string::npos) << missing;

    fs::create_directories(root / "tree/share/t720x");
    fs::copy_file(fs::path(PROMKIT_PATH).parent_path() / "PROMKIT.HLP", root / "tree/share/t720x/PROMKIT.HLP");
    const std::string found = package_test::promkit_help_window(root / "tree/bin/promkit", root / "work");
    EXPECT_NE(found.find("Replaces the image with one read from a file or from the"), std::string::npos) << found;
}

}  // namespace
