#pragma once
// Where promkit looks for its help file when the current folder has none.
#include <string>
#include <vector>

namespace builder {

// Beside the program (a build tree), in ../share/t720x beside it (a tree
// installed or unpacked under any prefix), then the data folder the build
// was configured for. An unknown program folder leaves the first two out.
std::vector<std::string> help_folders(const std::string& program_folder, const std::string& data_folder);

}  // namespace builder
