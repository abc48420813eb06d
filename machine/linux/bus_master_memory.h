#pragma once
// Buffers the chip reads as a bus master: locked pages of this program
// whose physical addresses the kernel tells through /proc/self/pagemap. The
// chip's address registers have 32 bits, so a buffer must lie below 4 GB
// and be one physical run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "posix/result.h"

namespace machine::linux_hw {

// The physical address of the page at `page` (page-aligned, locked).
using PhysicalAddressOf = std::function<posix::Result<std::uint64_t>(const void* page)>;

// Reads a pagemap file (normally /proc/self/pagemap) for the page's entry.
PhysicalAddressOf pagemap_reader(std::filesystem::path pagemap);

class BusMasterMemory {
public:
    explicit BusMasterMemory(PhysicalAddressOf physical_address) : physical_address_(std::move(physical_address)) {}
    ~BusMasterMemory();
    BusMasterMemory(const BusMasterMemory&) = delete;
    BusMasterMemory& operator=(const BusMasterMemory&) = delete;

    // A buffer of `size` bytes that stays until this goes. Memory that cannot
    // be locked, an address that cannot be read, or one at or above 4 GB is
    // refused with AccessRefused.
    DmaBuffer get(std::size_t size);

private:
    struct Mapping {
        void* data;
        std::size_t length;
    };
    // Where locked pages lie: their physical start when they form one run
    // below 4 GB; otherwise why not, and whether other pages may do.
    struct Placement {
        std::uint64_t start = 0;
        std::string refusal;
        bool try_others = false;
    };
    Placement place(const Mapping& m);

    PhysicalAddressOf physical_address_;
    std::vector<Mapping> buffers_;
};

}  // namespace machine::linux_hw
