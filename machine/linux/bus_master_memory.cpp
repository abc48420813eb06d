#include "machine/linux/bus_master_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "posix/file_descriptor.h"
#include "posix/hex_text.h"

namespace machine::linux_hw {

namespace {

constexpr std::uint64_t four_gigabytes = std::uint64_t{1} << 32;
// The kernel hands out pages from the top of memory first; a few more tries
// find one below 4 GB where there is some to spare, and more would only
// hold memory for nothing.
constexpr int placement_tries = 8;

constexpr std::uint64_t page_present = std::uint64_t{1} << 63;
constexpr std::uint64_t frame_bits = (std::uint64_t{1} << 55) - 1;

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

[[noreturn]] void refuse(const std::string& why) {
    throw AccessRefused("T720X_MACHINE=linux: no bus-master buffer for the chip: " + why);
}

}  // namespace

PhysicalAddressOf pagemap_reader(std::filesystem::path pagemap) {
    // Opened on the first page asked for and kept: a buffer asks once for
    // each of its pages.
    auto file = std::make_shared<posix::FileDescriptor>();
    return [pagemap, file](const void* page) -> posix::Result<std::uint64_t> {
        if (!file->valid()) {
            auto opened = posix::open_file(pagemap, O_RDONLY);
            if (!opened) return posix::failure(opened.error());
            *file = std::move(*opened);
        }
        const std::size_t size = page_size();
        const auto index = reinterpret_cast<std::uintptr_t>(page) / size;
        std::uint64_t entry = 0;
        const ssize_t got = ::pread(file->get(), &entry, sizeof entry, static_cast<off_t>(index * sizeof entry));
        if (got != static_cast<ssize_t>(sizeof entry)) {
            return posix::failure(pagemap.string() + ": " + (got < 0 ? std::strerror(errno) : "no entry for the page"));
        }
        if ((entry & page_present) == 0) return posix::failure(pagemap.string() + ": the page is not in memory");
        const std::uint64_t frame = entry & frame_bits;
        // Without CAP_SYS_ADMIN the kernel shows every frame as 0.
        if (frame == 0) return posix::failure(pagemap.string() + " hides physical addresses (this needs root)");
        return frame * size;
    };
}

BusMasterMemory::~BusMasterMemory() {
    for (const Mapping& m : buffers_) ::munmap(m.data, m.length);
}

BusMasterMemory::Placement BusMasterMemory::place(const Mapping& m) {
    const std::size_t size = page_size();
    Placement p;
    for (std::size_t offset = 0; offset < m.length; offset += size) {
        auto physical = physical_address_(static_cast<std::uint8_t*>(m.data) + offset);
        if (!physical) return {0, physical.error(), false};
        if (offset == 0) p.start = *physical;
        if (*physical != p.start + offset) return {0, "the pages the kernel gave are not one physical run", true};
    }
    if (p.start + m.length > four_gigabytes) {
        return {0, "the memory the kernel gave lies above 4 GB (at " + posix::hex_text(p.start) + "h), where the chip cannot reach it",
                true};
    }
    return p;
}

DmaBuffer BusMasterMemory::get(std::size_t size) {
    const std::size_t page = page_size();
    const std::size_t length = size == 0 ? page : (size + page - 1) / page * page;
    std::vector<Mapping> misplaced;
    const auto let_go = [&misplaced] {
        for (const Mapping& m : misplaced) ::munmap(m.data, m.length);
    };
    std::string why;
    for (int attempt = 0; attempt < placement_tries; ++attempt) {
        void* data = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) {
            let_go();
            refuse(std::string("mmap: ") + std::strerror(errno));
        }
        // Locked pages stay where they are while the chip reads them.
        if (::mlock(data, length) != 0) {
            const int error = errno;
            ::munmap(data, length);
            let_go();
            refuse(std::string("memory cannot be locked (mlock: ") + std::strerror(error) + ")");
        }
        std::memset(data, 0, length);
        const Mapping m{data, length};
        const Placement placed = place(m);
        if (placed.refusal.empty()) {
            let_go();
            buffers_.push_back(m);
            return {static_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(placed.start), size};
        }
        // Held until the end, so that the next try gets other pages.
        misplaced.push_back(m);
        why = placed.refusal;
        if (!placed.try_others) break;
    }
    let_go();
    refuse(why);
}

}  // namespace machine::linux_hw
