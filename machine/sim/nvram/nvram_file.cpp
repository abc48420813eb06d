#include "machine/sim/nvram_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace machine::sim {

namespace {

std::string system_error(const std::filesystem::path& path, const char* what) {
    return path.string() + ": " + what + ": " + std::strerror(errno);
}

bool write_blank(int fd, std::uint32_t size) {
    const std::vector<std::uint8_t> blank(size, 0xFF);
    std::size_t done = 0;
    while (done < blank.size()) {
        const ssize_t n = ::write(fd, blank.data() + done, blank.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::unique_ptr<NvramFile> NvramFile::open(const std::filesystem::path& path, std::uint32_t size,
                                           std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = system_error(path, "cannot create nvRAM file");
            return nullptr;
        }
        if (!write_blank(fd, size)) {
            error = system_error(path, "cannot write nvRAM file");
            ::close(fd);
            ::unlink(path.c_str());
            return nullptr;
        }
    } else if (fd < 0) {
        error = system_error(path, "cannot open nvRAM file");
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = system_error(path, "cannot read nvRAM file");
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(size)) {
        error = path.string() + ": nvRAM file is " + std::to_string(st.st_size) + " bytes, the part holds " +
                std::to_string(size);
        ::close(fd);
        return nullptr;
    }
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        error = system_error(path, "cannot map nvRAM file");
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<NvramFile>(new NvramFile(fd, static_cast<std::uint8_t*>(map), size));
}

NvramFile::~NvramFile() {
    ::msync(data_, size_, MS_SYNC);
    ::munmap(data_, size_);
    ::close(fd_);
}

}  // namespace machine::sim
