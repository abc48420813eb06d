/*
 * Decides which of this PC's functions may be touched and keeps that decision up to date. The
 * survey reads each function's kernel entry, class code and header type and derives a starting
 * guard; may_reach can later tighten it. Writes to a guarded function are collected in a shadow
 * made on demand.
 */
#include "machine/linux/live_functions.h"

namespace machine::linux_hw {

namespace {

constexpr std::uint8_t class_code_register = 0x08;  // with the revision below it
constexpr std::uint8_t header_type_register = 0x0E;
constexpr std::uint32_t bridge_class = 0x06;

}  // namespace

// The first match wins, so a bridge with a driver is reported as driver-owned. Bit 7 of the header
// type only marks a multi-function device and is masked off: 80h is an ordinary header, 81h a
// bridge's.
Guard guard_for(const KernelFunction& kernel, std::uint32_t class_code, std::uint8_t header_type) {
    if (kernel.driver_bound) return Guard::driver;
    // A bridge carries the buses behind it; a bridge header is a bridge
    // whatever its class code says.
    if ((class_code >> 16) == bridge_class || (header_type & 0x7F) != 0) return Guard::bridge;
    if (kernel.boot_vga) return Guard::boot_display;
    return Guard::none;
}

// The guard only ever goes from none to driver. While it is none the kernel is asked again on each
// call; afterwards the stored guard answers.
bool LiveFunction::may_reach() {
    if (guard_ != Guard::none) return false;
    if (kernel_.driver_bound_now()) {
        guard_ = Guard::driver;
        return false;
    }
    return true;
}

ConfigShadow& LiveFunction::shadow(const LibpciBus& bus) {
    if (!shadow_) {
        ConfigHeader header{};
        // reg has eight bits, so the loop ends only for a header of at most 252 bytes. Bytes are
        // stored lowest first: 12348086h becomes 86h, 80h, 34h, 12h.
        for (std::uint8_t reg = 0; reg < header.size(); reg += 4) {
            const std::uint32_t value = bus.read(on_bus_, reg, 4);
            for (unsigned i = 0; i < 4; ++i) header[reg + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        shadow_ = std::make_unique<ConfigShadow>(header, kernel_.resources);
    }
    return *shadow_;
}

posix::Result<std::vector<LiveFunction>> survey_functions(const LibpciBus& bus,
                                                          const std::filesystem::path& sysfs_root) {
    std::vector<LiveFunction> functions;
    const std::filesystem::path devices = sysfs_root / "bus" / "pci" / "devices";
    for (const LibpciBus::Function& f : bus.functions()) {
        auto kernel = read_kernel_function(devices / sysfs_name(0, f.at), f.at);
        if (!kernel) return posix::failure(kernel.error());
        const std::uint32_t class_code = bus.read(f, class_code_register, 4) >> 8;
        const auto header_type = static_cast<std::uint8_t>(bus.read(f, header_type_register, 1));
        const Guard guard = guard_for(*kernel, class_code, header_type);
        functions.emplace_back(f, std::move(*kernel), guard);
    }
    return functions;
}

}  // namespace machine::linux_hw
