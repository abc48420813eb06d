#pragma once
// What the running kernel says about the PC, read from sysfs and procfs
// text: each PCI function's driver and resource table, the I/O ranges its
// drivers claim, the rights of this process and whether the kernel is locked
// down. Reading only; the roots are parameters so that tests read copies.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/config_space_source.h"
#include "posix/result.h"

namespace machine::linux_hw {

// One line of a function's sysfs `resource` file: the range the kernel gave
// a base address register, and the kernel's flags for it.
struct KernelResource {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t flags = 0;

    bool io() const;
    bool memory() const;
    // The size the register decodes. The kernel keeps the size of a range
    // it could not place (start 0, end size - 1), so that counts as well.
    std::uint64_t size() const;
    // Whether the range lies where the function decodes it now.
    bool placed() const;
    bool contains(std::uint64_t first, std::uint64_t last) const { return placed() && first >= start && last <= end; }
};

// Base address registers 0-5, then the expansion ROM.
inline constexpr std::size_t expansion_rom_resource = 6;
using ResourceTable = std::array<KernelResource, 7>;

// The lines of a `resource` file; lines past the seventh (a bridge's
// windows) are left out. A line that is not three numbers is an error.
posix::Result<ResourceTable> parse_resource_table(std::string_view text);

// A sysfs device name, "0000:03:00.1": domain, bus and device/function.
struct SysfsName {
    std::uint32_t domain = 0;
    PciAddress at;
};
std::optional<SysfsName> parse_sysfs_name(std::string_view name);
std::string sysfs_name(std::uint32_t domain, PciAddress at);

// What the kernel says about one function of domain 0.
struct KernelFunction {
    PciAddress at;
    std::filesystem::path folder;  // its folder under <sysfs>/bus/pci/devices
    bool driver_bound = false;     // a kernel driver owns it now
    bool boot_vga = false;         // the display the firmware console uses
    ResourceTable resources;

    // Asks the kernel again: a driver may be bound after the program began.
    bool driver_bound_now() const;
    std::filesystem::path resource_file(std::size_t bar) const;
};

// Reads a function's folder. A missing `resource` file is an error: without
// it the ranges the function owns are unknown.
posix::Result<KernelFunction> read_kernel_function(const std::filesystem::path& folder, PciAddress at);

// A range of I/O ports that the kernel has handed to one of its drivers, as
// /proc/ioports lists it. A PCI bus's window is not a claim.
struct PortClaim {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string owner;
};
std::vector<PortClaim> parse_port_claims(std::string_view ioports);

// The effective capabilities ("CapEff:") of a /proc/<pid>/status text.
std::optional<std::uint64_t> parse_effective_capabilities(std::string_view status);
inline constexpr unsigned cap_sys_rawio = 17;
inline constexpr unsigned cap_sys_admin = 21;

// The selected mode of a lockdown file ("none [integrity] confidentiality"
// gives "integrity"); empty when there is no bracketed word.
std::string parse_lockdown_mode(std::string_view text);

// A small text file of sysfs or procfs, whose size the file system does not
// tell: read to its end.
posix::Result<std::string> read_kernel_text(const std::filesystem::path& path);

}  // namespace machine::linux_hw
