#include "builder/save_file_name.h"

#include <algorithm>

namespace builder {

namespace {

namespace fs = std::filesystem;

// "." and ".." after a symbolic link mean something else on the disk than
// in the text, so such a path is never rewritten.
bool plain(const fs::path& path) {
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == "." || part == ".."; });
}

std::string shortest_form(const std::string& name, const fs::path& current_directory) {
    const fs::path path(name);
    if (!path.is_absolute() || current_directory.empty() || !plain(path)) return name;
    const std::string relative = path.lexically_relative(current_directory).string();
    return !relative.empty() && relative.size() < name.size() ? relative : name;
}

}  // namespace

ShownFileName shown_file_name(const std::string& name, const fs::path& current_directory, std::size_t width) {
    const std::string shortest = shortest_form(name, current_directory);
    if (shortest.size() <= width) return {shortest, {}};
    const std::size_t kept = width - hidden_name_mark.size();
    const std::size_t cut = shortest.size() - kept;
    return {std::string(hidden_name_mark) + shortest.substr(cut), shortest.substr(0, cut)};
}

std::string entered_file_name(const std::string& field_text, const ShownFileName& shown) {
    std::string name = field_text.substr(0, field_text.find_last_not_of(' ') + 1);
    if (!shown.hidden.empty() && name.starts_with(hidden_name_mark)) {
        name = shown.hidden + name.substr(hidden_name_mark.size());
    }
    return name;
}

}  // namespace builder
