#include "posix/seam.h"

#include <cstdio>
#include <unistd.h>

namespace posix {

Seam& seam() {
    static Seam live{::write, ::rename, ::unlink, ::link, ::fsync};
    return live;
}

}  // namespace posix
