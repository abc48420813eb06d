/*
 * Ties a fresh temporary directory to the lifetime of one object; copying is disabled because two
 * owners would both delete it.
 */
#pragma once
// A folder of its own for one test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace machine::sim::testing {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the chosen name over the X's, so the string must be writable.
        std::string pattern = (std::filesystem::temp_directory_path() / "t720x-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace machine::sim::testing
