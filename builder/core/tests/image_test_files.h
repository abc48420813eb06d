#pragma once
// Small helpers of the image file tests: files in a test's own folder, and
// content blocks with recognisable bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/core/files/image_file_writer.h"
#include "posix/seam.h"
#include "testing/file_bytes.h"

namespace builder::core::testing {

using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Bytes that differ from their neighbours and from zero, so a byte put in
// the wrong place shows.
inline Bytes pattern(std::size_t size, std::uint32_t seed = 1) {
    Bytes bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((x >> 16) | 1);
    }
    return bytes;
}

// The content as the writers put it in an Intel Hex file.
inline std::string hex_of(const Bytes& content) {
    std::string text;
    ImageOutput out(text);
    EXPECT_TRUE(write_hex_image(out, content));
    EXPECT_TRUE(write_hex_end(out));
    EXPECT_TRUE(out.finish());
    return text;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Seams for posix::ScopedSeam: every write fails as on a full disk; the
// rename of the first temporary file fails as across file systems while
// every other rename (the backup's) goes through.
inline posix::Seam failing_writes() {
    posix::Seam seam = posix::seam();
    seam.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    return seam;
}

inline posix::Seam failing_temporary_rename() {
    posix::Seam seam = posix::seam();
    // The backup's rename goes through; the one into the chosen name fails.
    seam.rename = [](const char* from, const char* to) {
        if (std::filesystem::path(to).extension() != ".BAK") {
            errno = EXDEV;
            return -1;
        }
        return std::rename(from, to);
    };
    return seam;
}

// A full disk for this process: files cannot grow past `bytes`, and a write
// beyond that fails (EFBIG) instead of raising SIGXFSZ. Both come back when
// it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

}  // namespace builder::core::testing
