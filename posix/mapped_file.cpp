#include "posix/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace posix {

namespace {

// The ranges watched for lost pages, read by the signal handler, so plain
// atomics in a fixed table: a range is live while its end is not 0.
struct Watched {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};
constexpr int watch_slots = 16;
Watched watched[watch_slots];
std::atomic<std::uintptr_t> page_size{4096};

// Taking and giving back slots, and the handler's coming and going.
std::mutex watch_mutex;
int watching = 0;
struct sigaction before_us {};

extern "C" void on_bus_error(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Watched& w : watched) {
        const std::uintptr_t end = w.end.load(std::memory_order_acquire);
        if (end == 0 || address < w.begin.load(std::memory_order_acquire) || address >= end) continue;
        const std::uintptr_t size = page_size.load(std::memory_order_relaxed);
        void* const page = reinterpret_cast<void*>(address & ~(size - 1));
        if (::mmap(page, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            w.lost.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not a page of a watched file, or it could not be put back: the fault
    // comes again as soon as this returns, under what was there before us.
    ::sigaction(SIGBUS, &before_us, nullptr);
}

int watch_range(std::uintptr_t begin, std::uintptr_t end) {
    const std::lock_guard hold(watch_mutex);
    int slot = -1;
    for (int i = 0; i < watch_slots && slot < 0; ++i) {
        if (watched[i].end.load(std::memory_order_relaxed) == 0) slot = i;
    }
    if (slot < 0) return -1;
    if (watching == 0) {
        struct sigaction ours {};
        ours.sa_sigaction = on_bus_error;
        ours.sa_flags = SA_SIGINFO;
        sigemptyset(&ours.sa_mask);
        if (::sigaction(SIGBUS, &ours, &before_us) != 0) return -1;
    }
    ++watching;
    watched[slot].lost.store(false, std::memory_order_relaxed);
    watched[slot].begin.store(begin, std::memory_order_release);
    watched[slot].end.store(end, std::memory_order_release);
    return slot;
}

void unwatch(int slot) {
    const std::lock_guard hold(watch_mutex);
    watched[slot].end.store(0, std::memory_order_release);
    watched[slot].begin.store(0, std::memory_order_release);
    if (--watching == 0) ::sigaction(SIGBUS, &before_us, nullptr);
}

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

Result<MappedFile> MappedFile::map_over(void* at, int fd, const struct stat& st) {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) page_size.store(static_cast<std::uintptr_t>(page), std::memory_order_relaxed);
    const std::uintptr_t unit = page_size.load(std::memory_order_relaxed);
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return failure("not a regular file with bytes in it");
    const auto length = (static_cast<std::uintptr_t>(st.st_size) + unit - 1) / unit * unit;

    // A descriptor of its own, so that the file can be asked later whether
    // it changed, whatever the caller does with its own.
    auto made = watch(fd, st);
    if (!made) return made;
    MappedFile mapped = std::move(*made);
    // Watched before it is mapped: a page can be lost at once.
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    mapped.slot_ = watch_range(begin, begin + length);
    if (mapped.slot_ < 0) return failure("too many files mapped at once");
    // Mapped for reading with every page at once, which spares a fault a
    // page where the system maps no more at a time (tmpfs), then made
    // writable: a populated writable mapping would copy every page.
    if (::mmap(at, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) == MAP_FAILED ||
        ::mprotect(at, length, PROT_READ | PROT_WRITE) != 0) {
        const int error = errno;
        // A failed fixed mapping can leave the range unmapped: zeros again,
        // as the caller's memory was.
        ::mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return failure(std::strerror(error));
    }
    return mapped;
}

Result<MappedFile> MappedFile::watch(int fd, const struct stat& st) {
    MappedFile watched_file;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return failure(std::strerror(errno));
    watched_file.fd_ = FileDescriptor(copy);
    watched_file.opened_ = st;
    return watched_file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::move(other.fd_)), opened_(other.opened_), slot_(std::exchange(other.slot_, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::move(other.fd_);
        opened_ = other.opened_;
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() {
    if (slot_ >= 0) unwatch(slot_);
    slot_ = -1;
}

std::optional<std::string> MappedFile::changed() const {
    if (slot_ >= 0 && watched[slot_].lost.load(std::memory_order_acquire)) return "was cut short while it was read";
    struct stat now {};
    if (::fstat(fd_.get(), &now) != 0) return std::string("cannot be looked at again: ") + std::strerror(errno);
    if (now.st_size != opened_.st_size) return "changed its size while it was read";
    if (!same_time(now.st_mtim, opened_.st_mtim) || !same_time(now.st_ctim, opened_.st_ctim)) {
        return "was written to while it was read";
    }
    return std::nullopt;
}

}  // namespace posix
