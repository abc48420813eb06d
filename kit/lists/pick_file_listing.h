#pragma once
// What the file picker lists: a search path taken apart, names
// matched against its pattern, and a directory read into sorted entries.
// Internal to the kit.
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kit/pick_file.h"

namespace kit {

struct SearchPath {
    std::string directory;  // absolute, without a trailing slash (but "/")
    std::string pattern;    // "*.*" when the search path names none
};

// "*.*", "dir/", "/some/dir/*.HEX" or a directory's name; a relative
// directory counts from the current one.
SearchPath split_search_path(std::string_view search_path);

// "*" matches any run of characters, "?" any one, without regard to case.
// As the pattern's extension is matched against the name's, "*.*" also
// takes a name without a dot.
bool name_matches(std::string_view pattern, std::string_view name);

// A directory's path joined with a name in it.
std::string path_in(const std::string& directory, const std::string& name);
// The directory above, or the same one at "/".
std::string parent_of(const std::string& directory);

struct FileEntry {
    std::string name;  // ".." for the directory above
    bool directory = false;
};

struct Listing {
    std::vector<FileEntry> entries;
    std::error_code error;   // set when the directory could not be read
    bool cut_short = false;  // more than the limit were there
};

inline constexpr std::size_t file_picker_limit = 500;

// The directory above first (except at "/"), then the sub-directories, then
// the files that match the pattern and that the filter accepts, each group
// sorted by name without regard to case; at most `limit` entries. Names
// beginning with a dot are hidden, as are entries other than directories
// and regular files (a symbolic link counts as what it points to).
Listing list_directory(const std::string& directory, const std::string& pattern, const FileFilter& filter,
                       std::size_t limit = file_picker_limit);

}  // namespace kit
