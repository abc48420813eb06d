#pragma once
// Physical memory from A0000h to FFFFFh through /dev/mem (a parameter, so
// that tests use a file of their own). Only a function's memory range below
// 1 MB is written, and only an unguarded function's: the rest of the window
// holds the video memory, the firmware's ROM and its data, which a write
// could break. A guarded function's range is not read either.
#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "machine/linux/live_functions.h"
#include "posix/file_descriptor.h"

namespace machine::linux_hw {

inline constexpr std::uint32_t low_memory_first = 0xA0000;
inline constexpr std::uint32_t low_memory_last = 0xFFFFF;

class LowMemory {
public:
    LowMemory(std::vector<LiveFunction>& functions, std::filesystem::path dev_mem);
    ~LowMemory();
    LowMemory(const LowMemory&) = delete;
    LowMemory& operator=(const LowMemory&) = delete;

    std::uint8_t peek8(std::uint32_t address);
    void poke8(std::uint32_t address, std::uint8_t value);

private:
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
        LiveFunction* function;
    };
    // Where an address lies: in no function's range, in a range no guard
    // stands in front of, or where one does (ranges that overlap count
    // as guarded if any of them is).
    enum class Place { free, device, guarded };
    Place place_of(std::uint32_t address);
    // The page holding `address`, mapped for reading or for writing too.
    volatile std::uint8_t* byte_at(std::uint32_t address, bool writable);

    std::vector<Range> ranges_;
    std::filesystem::path dev_mem_;
    posix::FileDescriptor reader_;
    posix::FileDescriptor writer_;
    std::unordered_map<std::uint32_t, void*> read_pages_;
    std::unordered_map<std::uint32_t, void*> write_pages_;
};

}  // namespace machine::linux_hw
