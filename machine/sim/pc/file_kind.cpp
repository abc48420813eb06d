/*
 * Words a stat mode's file type for a message; a symbolic link shows only in a mode from lstat, as
 * stat follows links.
 */
#include "machine/sim/pc/file_kind.h"

#include <sys/stat.h>

namespace machine::sim {

std::string file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "something other than a regular file";
}

}  // namespace machine::sim
