/*
 * Turns a search path into a directory and a pattern, and a directory into the sorted entries the
 * picker shows. split_search_path comes first: it makes the directory absolute and trims its
 * trailing slash, the form that path_in and parent_of need, since they work on the text alone.
 * list_directory puts files through name_matches and then the caller's filter, sorts what is left
 * and sets ".." in front. Nothing is kept between calls.
 */
#include "kit/lists/pick_file_listing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kit {

namespace {

namespace fs = std::filesystem;

// The cast matters: tolower is undefined for the negative values a plain char may hold.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Glob matching of "*" and "?", without regard to case.
bool glob(std::string_view pattern, std::string_view name) {
    // On a mismatch the latest "*" takes one character more and matching resumes after it. For
    // "*AB" and "aab", the second "a" fails against "B", so the star takes the first "a" and "AB"
    // then matches the rest.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Any pattern left over, other than stars, means that the name was too short.
    return p == pattern.size();
}

std::string normal_directory(const fs::path& directory) {
    std::error_code ec;
    fs::path absolute = fs::absolute(directory.empty() ? fs::path(".") : directory, ec);
    if (ec) absolute = directory;
    // Normalising works on the text, without following links, and keeps a trailing slash, which is
    // trimmed below except for "/" itself.
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool before(const FileEntry& a, const FileEntry& b) {
    if (a.directory != b.directory) return a.directory;
    const auto la = [](char x, char y) { return lower(x) < lower(y); };
    if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), la)) return true;
    if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), la)) return false;
    // Names that differ only in case still need a fixed order: "README" comes before "readme".
    return a.name < b.name;
}

}  // namespace

SearchPath split_search_path(std::string_view search_path) {
    const std::string text(search_path.empty() ? "*.*" : search_path);
    std::error_code ec;
    // Text with a wildcard is taken as a pattern even if a directory has that very name.
    if (!has_wildcard(text) && fs::is_directory(text, ec)) return {normal_directory(text), "*.*"};
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos) return {normal_directory("."), text};
    std::string pattern = text.substr(slash + 1);
    if (pattern.empty()) pattern = "*.*";
    return {normal_directory(slash == 0 ? "/" : text.substr(0, slash)), pattern};
}

bool name_matches(std::string_view pattern, std::string_view name) {
    const std::size_t pattern_dot = pattern.rfind('.');
    if (pattern_dot == std::string_view::npos) return glob(pattern, name);
    // Both are split at their last dot: "a.tar.gz" becomes "a.tar" and "gz". "Makefile" has an
    // empty extension, which the second "*" of "*.*" accepts.
    const std::size_t name_dot = name.rfind('.');
    const std::string_view stem = name.substr(0, name_dot);
    const std::string_view extension = name_dot == std::string_view::npos ? std::string_view{} : name.substr(name_dot + 1);
    return glob(pattern.substr(0, pattern_dot), stem) && glob(pattern.substr(pattern_dot + 1), extension);
}

std::string path_in(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string parent_of(const std::string& directory) {
    const std::size_t slash = directory.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return directory.substr(0, slash);
}

Listing list_directory(const std::string& directory, const std::string& pattern, const FileFilter& filter,
                       std::size_t limit) {
    Listing listing;
    std::vector<FileEntry> found;
    fs::directory_iterator it(directory, listing.error);
    if (listing.error) return listing;
    for (; it != fs::directory_iterator(); it.increment(listing.error)) {
        if (listing.error) return listing;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code ec;
        // Directories skip the pattern and the filter, so that the user can still move through the
        // tree. An entry that cannot be examined, such as a dangling link, fails both tests and is
        // left out.
        if (it->is_directory(ec)) {
            found.push_back({name, true});
        } else if (it->is_regular_file(ec) && name_matches(pattern, name) && (!filter || filter(path_in(directory, name)))) {
            found.push_back({name, false});
        }
    }
    // A failed increment turns the iterator into the end one, so the loop stops before its own
    // check and the error is caught here.
    if (listing.error) return listing;
    std::sort(found.begin(), found.end(), before);
    if (directory != "/") listing.entries.push_back({"..", true});
    for (FileEntry& entry : found) {
        // The limit counts ".." too. As sorting came first, the entries dropped are the last in
        // order.
        if (listing.entries.size() >= limit) {
            listing.cut_short = true;
            break;
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace kit
