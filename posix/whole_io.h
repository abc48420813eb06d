#pragma once
// Reads and writes that do the whole job: a signal or a short count is not
// the end of a transfer.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "posix/result.h"

namespace posix {

// Every byte, or a message with the system's reason.
Result<> write_all(int fd, const void* data, std::size_t size);
Result<> write_all(int fd, std::string_view bytes);

// Fills the buffer; fewer bytes only at end of file.
Result<std::size_t> read_all(int fd, void* data, std::size_t size);

// The whole of a regular file of at most `max_size` bytes. A FIFO, a device
// or a directory is refused without blocking on it.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_size);

}  // namespace posix
