/*
 * Sends each port access to a function's sysfs resource file, to the fixed ports, or nowhere. The
 * constructor collects the placed I/O ranges once; in and out then take the same path, asking
 * place_of first, so a function's range wins over a fixed window, and the fixed ports are tried
 * only for an access that touches no range. The ranges point into the caller's functions, so that
 * vector must outlive the router and keep its elements where they are.
 */
#include "machine/linux/port_router.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/machine.h"

namespace machine::linux_hw {

namespace {

constexpr std::uint32_t nobody = 0xFFFFFFFFu;
constexpr std::uint64_t last_port = 0xFFFF;
constexpr std::size_t bar_count = 6;

}  // namespace

bool inside_fixed_window(std::uint16_t port, unsigned width) {
    // The sum is wider than 16 bits, so it cannot wrap: a 4-byte access at FFFFh ends at 10002h
    // and matches no window.
    const unsigned last = port + width - 1u;
    for (const PortWindow& w : fixed_port_windows) {
        if (port >= w.first && last <= w.last) return true;
    }
    return false;
}

PortRouter::PortRouter(std::vector<LiveFunction>& functions, std::vector<PortClaim> claims, FixedPorts& fixed)
    : claims_(std::move(claims)), fixed_(fixed) {
    for (LiveFunction& f : functions) {
        for (std::size_t bar = 0; bar < bar_count; ++bar) {
            const KernelResource& r = f.kernel().resources[bar];
            // The start is compared as it stands, before it is narrowed to 32 bits, so a high
            // start cannot be cut down to a low port.
            if (!r.io() || !r.placed() || r.start > last_port) continue;
            ranges_.push_back({static_cast<std::uint32_t>(r.start), static_cast<std::uint32_t>(r.end), &f, bar, {}});
        }
    }
}

PortRouter::Place PortRouter::place_of(std::uint32_t first, std::uint32_t last, DeviceRange*& range) {
    Place place = Place::free;
    for (DeviceRange& r : ranges_) {
        if (last < r.first || first > r.last) continue;
        // A 4-byte access at E03Eh ends at E041h, past a range E000h-E03Fh, so it is closed. The
        // loop goes on after a match because a later overlapping range may still close the access.
        if (first < r.first || last > r.last || !r.function->may_reach()) return Place::closed;
        range = &r;
        place = Place::device;
    }
    return place;
}

bool PortRouter::claimed(std::uint32_t first, std::uint32_t last) const {
    for (const PortClaim& c : claims_) {
        if (last >= c.first && first <= c.last) return true;
    }
    return false;
}

int PortRouter::file_of(DeviceRange& range) {
    // A failed open throws and leaves the descriptor invalid, so the next access tries again.
    if (!range.file.valid()) {
        const std::filesystem::path path = range.function->kernel().resource_file(range.bar);
        auto opened = posix::open_file(path, O_RDWR);
        if (!opened) {
            throw AccessRefused("T720X_MACHINE=linux: the ports of " + sysfs_name(0, range.function->at()) +
                                " cannot be reached: " + opened.error() + " (this needs root)");
        }
        range.file = std::move(*opened);
    }
    return range.file.get();
}

std::uint32_t PortRouter::in(std::uint16_t port, unsigned width) {
    const std::uint32_t last = port + width - 1u;
    DeviceRange* r = nullptr;
    switch (place_of(port, last, r)) {
    case Place::closed: return nobody;
    case Place::device: {
        std::uint32_t value = 0;
        // Offset 0 of the file is the range's first port. A short or failed read gives all ones,
        // not a half-filled value.
        const ssize_t got = ::pread(file_of(*r), &value, width, port - r->first);
        return got == static_cast<ssize_t>(width) ? value : nobody;
    }
    case Place::free: break;
    }
    if (inside_fixed_window(port, width) && !claimed(port, last)) return fixed_.in(port, width);
    return nobody;
}

void PortRouter::out(std::uint16_t port, unsigned width, std::uint32_t value) {
    const std::uint32_t last = port + width - 1u;
    DeviceRange* r = nullptr;
    switch (place_of(port, last, r)) {
    case Place::closed: return;
    case Place::device:
        // A write the kernel refuses reaches nothing, like one to a port
        // where nothing answers.
        (void)::pwrite(file_of(*r), &value, width, port - r->first);
        return;
    case Place::free: break;
    }
    if (inside_fixed_window(port, width) && !claimed(port, last)) fixed_.out(port, width, value);
}

}  // namespace machine::linux_hw
