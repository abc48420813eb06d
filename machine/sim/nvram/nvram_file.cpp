#include "machine/sim/nvram_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "posix/file_descriptor.h"
#include "posix/replace_file.h"
#include "posix/seam.h"
#include "posix/whole_io.h"

namespace machine::sim {

namespace {

std::string system_error(const std::filesystem::path& path, const char* what, int error = errno) {
    return path.string() + ": " + what + ": " + std::strerror(error);
}

// The system's reason at the end of a "PATH: reason" message from posix.
std::string reason_of(const std::string& message) {
    const auto colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

enum class Publish { beside, over };

// A blank part file that appears whole or not at all: the blank bytes go
// to a temporary file beside it, reach the disk, and only then take the
// name. A program killed half-way leaves no part file that is too short to
// open; one that finds the name taken (`beside`) keeps the other file.
// `over` replaces what is there: an empty file, which holds no byte.
posix::Result<> make_blank(const std::filesystem::path& path, std::uint32_t size, Publish publish) {
    // Writes go through a symbolic link: the file is made where it leads.
    const auto target = posix::resolve_replace_target(path);
    if (!target) return posix::failure(path.string() + ": cannot create nvRAM file: " + reason_of(target.error()));
    auto temporary = posix::create_temporary_beside(*target);
    if (!temporary) {
        return posix::failure(path.string() + ": cannot create nvRAM file: " + reason_of(temporary.error()));
    }
    const std::filesystem::path made = temporary->path;
    const auto give_up = [&](std::string message) {
        ::unlink(made.c_str());
        return posix::failure(std::move(message));
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temporary->fd.get(), 0644 & ~mask);
    const std::vector<std::uint8_t> blank(size, 0xFF);
    if (auto written = posix::write_all(temporary->fd.get(), blank.data(), blank.size()); !written) {
        return give_up(path.string() + ": cannot write nvRAM file: " + written.error());
    }
    if (::fsync(temporary->fd.get()) != 0) return give_up(system_error(path, "cannot write nvRAM file"));
    if (auto closed = temporary->fd.close(); !closed) {
        return give_up(path.string() + ": cannot write nvRAM file: " + closed.error());
    }
    if (publish == Publish::over) {
        if (posix::seam().rename(made.c_str(), target->c_str()) != 0) {
            return give_up(system_error(path, "cannot create nvRAM file"));
        }
        posix::sync_folder_of(*target);
        return posix::success();
    }
    // A hard link takes the name only if it is free.
    if (::link(made.c_str(), target->c_str()) == 0 || errno == EEXIST) {
        ::unlink(made.c_str());
        posix::sync_folder_of(*target);
        return posix::success();
    }
    // File systems without hard links: the caller holds the machine's lock,
    // so nobody else makes the file meanwhile.
    if (errno == EPERM || errno == EOPNOTSUPP) {
        if (posix::seam().rename(made.c_str(), target->c_str()) == 0) {
            posix::sync_folder_of(*target);
            return posix::success();
        }
    }
    return give_up(system_error(path, "cannot create nvRAM file"));
}

// A part file with holes in it (made by truncate, copied sparse) would
// take its disk blocks only when a byte is first stored through the
// mapping; on a full disk that write kills the program with SIGBUS. The
// same bytes written back make the system allocate them now, or say why
// it cannot.
posix::Result<> fill_holes(const std::filesystem::path& path, int fd, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    auto got = posix::read_all(fd, bytes.data(), bytes.size());
    if (!got) return posix::failure(path.string() + ": cannot read nvRAM file: " + got.error());
    if (*got != size) return posix::failure(path.string() + ": nvRAM file got shorter while it was opened");
    if (::lseek(fd, 0, SEEK_SET) != 0) return posix::failure(system_error(path, "cannot read nvRAM file"));
    if (auto written = posix::write_all(fd, bytes.data(), bytes.size()); !written) {
        return posix::failure(path.string() + ": cannot allocate the nvRAM file's space on disk: " + written.error());
    }
    if (::fsync(fd) != 0) return posix::failure(system_error(path, "cannot allocate the nvRAM file's space on disk"));
    return posix::success();
}

std::string wrong_size(const std::filesystem::path& path, off_t bytes, std::uint32_t size) {
    return path.string() + ": nvRAM file is " + std::to_string(bytes) + " bytes, the part holds " + std::to_string(size);
}

}  // namespace

posix::Result<std::unique_ptr<NvramFile>> NvramFile::open(const std::filesystem::path& path, std::uint32_t size) {
    // Looked at before it is opened: opening a device can do something to
    // it, and a FIFO has no contents to map.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return posix::failure(system_error(path, "cannot open nvRAM file"));
        if (auto made = make_blank(path, size, Publish::beside); !made) return posix::failure(made.error());
    } else if (!S_ISREG(st.st_mode)) {
        return posix::failure(posix::not_a_regular_file_message(path, st.st_mode, "an nvRAM file"));
    } else if (st.st_size == 0) {
        // No part is empty: an empty file is one whose making was cut short
        // by an older version. It holds nothing to lose.
        if (auto made = make_blank(path, size, Publish::over); !made) return posix::failure(made.error());
    }
    posix::FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return posix::failure(system_error(path, "cannot open nvRAM file"));
    if (::fstat(fd.get(), &st) != 0) return posix::failure(system_error(path, "cannot read nvRAM file"));
    if (!S_ISREG(st.st_mode)) {
        return posix::failure(posix::not_a_regular_file_message(path, st.st_mode, "an nvRAM file"));
    }
    if (st.st_size != static_cast<off_t>(size)) return posix::failure(wrong_size(path, st.st_size, size));
    if (static_cast<std::uint64_t>(st.st_blocks) * 512 < size) {
        if (auto filled = fill_holes(path, fd.get(), size); !filled) return posix::failure(filled.error());
    }
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (map == MAP_FAILED) return posix::failure(system_error(path, "cannot map nvRAM file"));
    // The mapping keeps the file; without the descriptor a machine of many
    // boards needs no more open files than one of a single board.
    return std::unique_ptr<NvramFile>(new NvramFile(static_cast<std::uint8_t*>(map), size));
}

NvramFile::~NvramFile() {
    ::msync(data_, size_, MS_SYNC);
    ::munmap(data_, size_);
}

}  // namespace machine::sim
