#include "machine/sim/nvram_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "posix/whole_io.h"

namespace machine::sim {

namespace {

std::string system_error(const std::filesystem::path& path, const char* what) {
    return path.string() + ": " + what + ": " + std::strerror(errno);
}

}  // namespace

posix::Result<std::unique_ptr<NvramFile>> NvramFile::open(const std::filesystem::path& path, std::uint32_t size) {
    // open(2) itself rather than posix::open_file: whether the file is
    // missing, and the system's reason in the nvRAM's own message, come
    // from errno.
    posix::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT) {
        fd = posix::FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd.valid()) return posix::failure(system_error(path, "cannot create nvRAM file"));
        const std::vector<std::uint8_t> blank(size, 0xFF);
        if (auto written = posix::write_all(fd.get(), blank.data(), blank.size()); !written) {
            ::unlink(path.c_str());
            return posix::failure(path.string() + ": cannot write nvRAM file: " + written.error());
        }
    } else if (!fd.valid()) {
        return posix::failure(system_error(path, "cannot open nvRAM file"));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return posix::failure(system_error(path, "cannot read nvRAM file"));
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(size)) {
        return posix::failure(path.string() + ": nvRAM file is " + std::to_string(st.st_size) +
                              " bytes, the part holds " + std::to_string(size));
    }
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (map == MAP_FAILED) return posix::failure(system_error(path, "cannot map nvRAM file"));
    return std::unique_ptr<NvramFile>(new NvramFile(std::move(fd), static_cast<std::uint8_t*>(map), size));
}

NvramFile::~NvramFile() {
    ::msync(data_, size_, MS_SYNC);
    ::munmap(data_, size_);
}

}  // namespace machine::sim
