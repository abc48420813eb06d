/*
 * Reaches physical memory below 1 MB a byte at a time through mappings of the dev_mem file. The
 * constructor notes which functions have memory ranges there; each access looks its address up in
 * them, and the result decides whether it is refused, only readable or writable. Pages are mapped
 * on first use and kept until destruction.
 */
#include "machine/linux/low_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "machine/machine.h"

namespace machine::linux_hw {

namespace {

// Base address registers 0-5 and the expansion ROM, whose copy a display
// often has at C0000h.
constexpr std::size_t range_count = 7;

std::uint32_t page_size() { return static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE)); }

[[noreturn]] void refuse(const std::string& why) {
    throw AccessRefused("T720X_MACHINE=linux: memory below 1 MB cannot be reached: " + why +
                        " (it needs root, and a kernel that offers /dev/mem)");
}

}  // namespace

// The ranges keep pointers into functions, so that vector must outlive this object and must not be
// resized.
LowMemory::LowMemory(std::vector<LiveFunction>& functions, std::filesystem::path dev_mem)
    : dev_mem_(std::move(dev_mem)) {
    for (LiveFunction& f : functions) {
        for (std::size_t i = 0; i < range_count; ++i) {
            const KernelResource& r = f.kernel().resources[i];
            // Keeps ranges that overlap low memory at all. The end is cut to low_memory_last
            // below, so both ends fit in 32 bits.
            if (!r.memory() || !r.placed() || r.start > low_memory_last || r.end < low_memory_first) continue;
            ranges_.push_back({static_cast<std::uint32_t>(r.start),
                               static_cast<std::uint32_t>(r.end > low_memory_last ? low_memory_last : r.end), &f});
        }
    }
}

LowMemory::~LowMemory() {
    for (auto* pages : {&read_pages_, &write_pages_}) {
        for (const auto& [page, mapped] : *pages) ::munmap(mapped, page_size());
    }
}

// Where ranges overlap, one guarded function is enough to close the address, so the search goes on
// after a device match. The guard is asked on each access, since a driver may have been bound
// meanwhile.
LowMemory::Place LowMemory::place_of(std::uint32_t address) {
    Place place = Place::free;
    for (const Range& r : ranges_) {
        if (address < r.first || address > r.last) continue;
        if (!r.function->may_reach()) return Place::guarded;
        place = Place::device;
    }
    return place;
}

volatile std::uint8_t* LowMemory::byte_at(std::uint32_t address, bool writable) {
    // The page size is a power of two, so the mask gives the page start: with 4096-byte pages
    // C0123h lies in page C0000h at offset 123h.
    const std::uint32_t page = address & ~(page_size() - 1);
    auto& pages = writable ? write_pages_ : read_pages_;
    auto found = pages.find(page);
    if (found == pages.end()) {
        posix::FileDescriptor& fd = writable ? writer_ : reader_;
        if (!fd.valid()) {
            // O_SYNC: the kernel maps device memory uncached, so that each
            // access reaches the device.
            auto opened = posix::open_file(dev_mem_, (writable ? O_RDWR : O_RDONLY) | O_SYNC);
            if (!opened) refuse(opened.error());
            fd = std::move(*opened);
        }
        void* mapped = ::mmap(nullptr, page_size(), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                              fd.get(), static_cast<off_t>(page));
        // refuse throws, so a failed mapping is never stored and the next access tries again.
        if (mapped == MAP_FAILED) refuse(dev_mem_.string() + ": " + std::strerror(errno));
        found = pages.emplace(page, mapped).first;
    }
    return static_cast<volatile std::uint8_t*>(found->second) + (address - page);
}

std::uint8_t LowMemory::peek8(std::uint32_t address) {
    if (address < low_memory_first || address > low_memory_last) return 0xFF;
    const Place place = place_of(address);
    if (place == Place::guarded) return 0xFF;
    // A range the function may be written in is read through the same
    // mapping, so that a read follows the writes before it.
    return *byte_at(address, place == Place::device);
}

void LowMemory::poke8(std::uint32_t address, std::uint8_t value) {
    if (address < low_memory_first || address > low_memory_last) return;
    // Writes to addresses outside the functions' ranges, such as system RAM, are dropped without a
    // mapping being made.
    if (place_of(address) != Place::device) return;
    *byte_at(address, true) = value;
}

}  // namespace machine::linux_hw
