/*
 * Builds the list of help folders from text alone, without looking at the disk.
 */
#include "builder/help_folders.h"

#include <filesystem>

namespace builder {

std::vector<std::string> help_folders(const std::string& program_folder, const std::string& data_folder) {
    std::vector<std::string> folders;
    if (!program_folder.empty()) {
        folders.push_back(program_folder);
        // Normalising folds the "..": "/opt/kit/bin" gives "/opt/kit/share/t720x".
        folders.push_back((std::filesystem::path(program_folder) / ".." / "share" / "t720x").lexically_normal().string());
    }
    if (!data_folder.empty()) folders.push_back(data_folder);
    return folders;
}

}  // namespace builder
