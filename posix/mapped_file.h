#pragma once
// A file read through a private mapping instead of read(): its pages come
// straight from the page cache, with no copy and no fresh memory, which is
// most of the cost of reading a large file. Writes to the mapped bytes stay
// in this process (copy on write).
//
// A mapping has two hazards that read() has not:
// - Another program that shortens the file takes the pages past its new
//   end away, and touching one raises SIGBUS, which would end the program.
//   While a MappedFile lives, such a page is put back as a page of zeros
//   and the mapping is marked, so the reader goes on to its end.
// - Another program that writes into the file changes the mapped bytes
//   under the reader.
// Either way the bytes are no longer the file as it was opened, and
// `changed()` says so: a caller checks it after the last use of the bytes
// and before it trusts or passes on what it made of them.
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

#include "posix/file_descriptor.h"
#include "posix/result.h"

namespace posix {

class MappedFile {
public:
    // Maps `size` bytes of the open file `fd` (the file's size, taken with
    // `st`, from a regular file) over the start of `at`, which must be the
    // start of a private anonymous mapping of this process, page aligned
    // and at least `size` rounded up to a page long; the rest of the last
    // page reads as zeros. Fails where the file cannot be mapped; the
    // memory there then reads as zeros, as fresh memory does.
    static Result<MappedFile> map_over(void* at, int fd, const struct stat& st);
    // No mapping, only the check: for a file read rather than mapped,
    // `changed()` says whether it was written to or changed its size
    // since `st` was taken (as far as the file's times tell: a write in
    // the same tick of the system's clock may leave them as they were).
    static Result<MappedFile> watch(int fd, const struct stat& st);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // The bytes stay mapped (they belong to the memory they were mapped
    // over); only the watch for lost pages ends.
    ~MappedFile();

    // Nothing while the file is as it was when mapped; else why not.
    std::optional<std::string> changed() const;

private:
    MappedFile() = default;
    void release();

    FileDescriptor fd_;
    struct stat opened_ {};
    int slot_ = -1;
};

}  // namespace posix
