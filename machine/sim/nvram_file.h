#pragma once
// The file that holds one nvRAM part's contents, exactly as long as the
// part. It is mapped shared, so every byte the part takes is in the file at
// once and survives a program that ends or crashes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "posix/file_descriptor.h"
#include "posix/result.h"

namespace machine::sim {

class NvramFile {
public:
    // Opens `path`, creating it blank (all FFh) when it does not exist. A
    // file of another length is refused: reading past its end or cutting it
    // would lose data. On failure the message names the file.
    static posix::Result<std::unique_ptr<NvramFile>> open(const std::filesystem::path& path, std::uint32_t size);
    ~NvramFile();
    NvramFile(const NvramFile&) = delete;
    NvramFile& operator=(const NvramFile&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }

private:
    NvramFile(posix::FileDescriptor fd, std::uint8_t* data, std::uint32_t size)
        : fd_(std::move(fd)), data_(data), size_(size) {}

    posix::FileDescriptor fd_;
    std::uint8_t* data_;
    std::uint32_t size_;
};

}  // namespace machine::sim
