#pragma once
// A program killed at one of its file-changing system calls, in the test's
// own process: the call numbered `step` is made or not (as `after` says),
// and then the seam throws Killed, so that nothing after it runs and the
// test can look at what the files hold. Destructors still run as the
// exception passes; none of them puts a file back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "posix/seam.h"

namespace test_support {

struct Killed {};

class KillAt {
public:
    KillAt(int step, bool after) : scoped_(table()) {
        calls_left() = step;
        after_() = after;
    }
    ~KillAt() { calls_left() = -1000000; }
    KillAt(const KillAt&) = delete;
    KillAt& operator=(const KillAt&) = delete;

private:
    static int& calls_left() {
        static int n = 0;
        return n;
    }
    static bool& after_() {
        static bool a = false;
        return a;
    }
    template <typename Call>
    static auto dying(Call call) {
        if (calls_left()-- == 0 && !after_()) throw Killed{};
        auto result = call();
        if (calls_left() == -1 && after_()) throw Killed{};
        return result;
    }
    static posix::Seam table() {
        posix::Seam s = posix::seam();
        s.write = [](int fd, const void* d, std::size_t n) { return dying([&] { return ::write(fd, d, n); }); };
        s.rename = [](const char* a, const char* b) { return dying([&] { return ::rename(a, b); }); };
        s.unlink = [](const char* p) { return dying([&] { return ::unlink(p); }); };
        s.link = [](const char* a, const char* b) { return dying([&] { return ::link(a, b); }); };
        s.fsync = [](int fd) { return dying([&] { return ::fsync(fd); }); };
        return s;
    }

    posix::ScopedSeam scoped_;
};

// Kills a write at each of its system calls in turn, before the call and
// then after it, until one run gets through. `round(killed)` is called once
// for every kill: it makes the files, calls `killed(write)` (which runs
// `write` under the kill and says whether it got to its end) and looks at
// what the files hold.
template <typename Round>
void kill_at_every_step(const Round& round, int most_steps = 10000) {
    for (const bool after : {false, true}) {
        bool finished = false;
        for (int step = 0; !finished; ++step) {
            SCOPED_TRACE(std::string(after ? "killed after call " : "killed before call ") + std::to_string(step));
            ASSERT_LT(step, most_steps);
            const auto killed = [&](const auto& write) {
                try {
                    const KillAt kill(step, after);
                    finished = write();
                } catch (const Killed&) {
                }
                return finished;
            };
            round(killed);
        }
    }
}

}  // namespace test_support
