#pragma once
// The file that holds one nvRAM part's contents, exactly as long as the
// part. It is mapped shared, so every byte the part takes is in the file at
// once and survives a program that ends or crashes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "posix/result.h"

namespace machine::sim {

class NvramFile {
public:
    // Opens `path`, creating it blank (all FFh) when it does not exist or
    // is empty; the blank file appears whole or not at all, and where a
    // symbolic link leads. A file of another length is refused: reading past
    // its end or cutting it would lose data; so is anything but a regular
    // file. Every block of the file is allocated before it is mapped, so a
    // full disk is a message here, never a signal at the first write. The
    // caller holds the machine's lock. On failure the message names the file.
    static posix::Result<std::unique_ptr<NvramFile>> open(const std::filesystem::path& path, std::uint32_t size);
    ~NvramFile();
    NvramFile(const NvramFile&) = delete;
    NvramFile& operator=(const NvramFile&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }

private:
    NvramFile(std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}

    std::uint8_t* data_;
    std::uint32_t size_;
};

}  // namespace machine::sim
