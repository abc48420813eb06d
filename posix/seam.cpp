/*
 * Keeps the one process-wide table of file-changing calls, set to the real calls on first use.
 */
#include "posix/seam.h"

#include <fcntl.h>

#include <cstdio>
#include <unistd.h>

namespace posix {

namespace {

int open_unnamed(const char* folder) { return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }

}  // namespace

Seam& seam() {
    static Seam live{::write, ::rename, ::unlink, ::link, ::fsync, open_unnamed};
    return live;
}

}  // namespace posix
