/*
 * Reads the /proc/self/exe link and cuts off the last path component.
 */
#include "posix/program_folder.h"

#include <unistd.h>

#include <array>

namespace posix {

std::string running_program_folder() {
    std::array<char, 4096> path{};
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts long targets silently, so a full buffer counts as failure; 4095 bytes still
    // pass.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    const std::string program(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : program.substr(0, slash);
}

}  // namespace posix
