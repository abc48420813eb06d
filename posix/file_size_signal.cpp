/*
 * Ignores SIGXFSZ for the whole process; the setting also survives exec.
 */
#include "posix/file_size_signal.h"

#include <csignal>

namespace posix {

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace posix
