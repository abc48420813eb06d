#pragma once
// A file-size limit (ulimit -f) ends a program with SIGXFSZ, silently and in
// the middle of a write, unless the signal is ignored; ignored, the write
// fails with EFBIG and the program reports it as it reports a full disk,
// leaving the old file in place. Every program calls this first thing.
namespace posix {

void ignore_file_size_signal();

}  // namespace posix
