/*
 * Loops over read and write until the requested bytes are through, and builds a bounded read of a
 * regular file on top of that. Writes go through seam(), so a test can replace them; reads call
 * the system directly. Errors come back as text in the Result, not as errno.
 */
#include "posix/whole_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/file_descriptor.h"
#include "posix/seam.h"

namespace posix {

// Zero bytes succeed without a call on the descriptor. After a failure part of the data may
// already be written, and the result does not say how much.
Result<> write_all(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = seam().write(fd, bytes + done, size - done);
        if (n < 0) {
            // An interrupted call transferred nothing, so the same range is tried again.
            if (errno == EINTR) continue;
            return failure(std::strerror(errno));
        }
        // A write that takes nothing and says no error would loop forever.
        if (n == 0) return failure(std::strerror(ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    return success();
}

Result<> write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

Result<std::size_t> read_all(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(std::strerror(errno));
        }
        // End of file is no error: the caller sees it as a count below `size`.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_size) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    auto opened = open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened) return failure(opened.error());
    const int fd = opened->get();
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read
    // even if the name changes hands.
    if (::fstat(fd, &st) != 0) return failure(system_message(path, errno));
    if (!S_ISREG(st.st_mode)) return failure(not_a_regular_file_message(path, st.st_mode));
    if (static_cast<std::uintmax_t>(st.st_size) > max_size) {
        return failure(path.string() + ": file is larger than " + std::to_string(max_size) + " bytes");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // read_all treats EAGAIN as a failure, so it is given a blocking descriptor.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // One byte more than fstat saw tells a file that grew since; the size
    // was checked against `max_size` above.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    auto got = read_all(fd, content.data(), content.size());
    if (!got) return failure(path.string() + ": " + got.error());
    // With a limit of 5, a file of 5 bytes at fstat gets a 6-byte buffer; if it has grown, 6 bytes
    // arrive and it is refused.
    if (*got > max_size) return failure(path.string() + ": file is larger than " + std::to_string(max_size) + " bytes");
    // Drops the spare byte, and more if the file shrank after fstat.
    content.resize(*got);
    return content;
}

}  // namespace posix
