#pragma once
// A copy of a PC's sysfs and procfs as the live machine reads them, made in
// a test's own folder: PCI functions with their configuration spaces,
// resource tables, drivers and resource files; this process's rights; the
// kernel's port claims; and a file standing for /dev/mem.
#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/linux/kernel_view.h"
#include "machine/linux/linux_machine.h"
#include "machine/linux/port_router.h"

namespace machine::linux_hw::testing {

using ConfigBytes = std::array<std::uint8_t, 256>;

// A configuration space with the IDs, the 24-bit class code and the header
// type given, the rest zero.
ConfigBytes config_space(std::uint16_t vendor, std::uint16_t device, std::uint32_t class_code,
                         std::uint8_t header_type = 0);
void put32(ConfigBytes& config, std::uint8_t reg, std::uint32_t value);

struct TreeFunction {
    std::string name;  // "0000:00:03.0"
    ConfigBytes config{};
    ResourceTable resources{};
    std::string driver;  // bound to a driver of this name when not empty
    bool boot_vga = false;
};

// Resource flags as the kernel writes them.
inline constexpr std::uint64_t io_flags = 0x40101;
inline constexpr std::uint64_t memory_flags = 0x40200;
inline constexpr std::uint64_t memory64_flags = 0x140204;
inline constexpr std::uint64_t rom_flags = 0x46200;

// Every access the fixed ports were asked for.
struct PortAccess {
    bool write;
    std::uint16_t port;
    unsigned width;
    std::uint32_t value;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class RecordingPorts final : public FixedPorts {
public:
    explicit RecordingPorts(std::shared_ptr<std::vector<PortAccess>> log, std::uint32_t answer = 0x12345678)
        : log_(std::move(log)), answer_(answer) {}
    std::uint32_t in(std::uint16_t port, unsigned width) override;
    void out(std::uint16_t port, unsigned width, std::uint32_t value) override;

private:
    std::shared_ptr<std::vector<PortAccess>> log_;
    std::uint32_t answer_;
};

class SysfsTree {
public:
    // Everything below `folder`, which the test owns. The process has root's
    // capabilities, the kernel claims the PC's usual legacy ports.
    explicit SysfsTree(const std::filesystem::path& folder);

    // Writes the function's folder; an I/O range gets a resource file of
    // its size, zero-filled.
    void add(const TreeFunction& f);
    void bind(const std::string& name, const std::string& driver);
    // Copies what the machine reads of each function under `devices` (this
    // PC's /sys/bus/pci/devices): configuration space, resource table,
    // IDs, driver. Resource files are made, zero-filled, never read: reading
    // one reads the device's ports. The number of functions copied.
    std::size_t copy_functions_of(const std::filesystem::path& devices);
    void set_capabilities(std::uint64_t effective);
    void set_lockdown(const std::string& text);
    void set_ioports(const std::string& text);

    // A file of a function's folder, whole.
    std::string file(const std::string& name, const std::string& file) const;

    // Every file of every function's folder (or of the one named), by
    // path: its bytes and when it was last written. The tree's files are
    // all dated long ago, so a write shows even when it put back the bytes
    // that were there.
    struct FileState {
        std::string bytes;
        std::int64_t written_ns;
        friend bool operator==(const FileState&, const FileState&) = default;
    };
    using Snapshot = std::map<std::string, FileState>;
    Snapshot snapshot(const std::string& name = "") const;

    LiveOptions options(std::unique_ptr<FixedPorts> fixed_ports) const;
    // The live machine on this tree, the fixed ports it is asked for noted
    // in `ports`, its notes for the user in `notes`.
    posix::Result<std::unique_ptr<Machine>> open(std::shared_ptr<std::vector<PortAccess>> ports, std::ostream& notes,
                                                 PhysicalAddressOf physical_address = {}) const;

    const std::filesystem::path& sysfs_root() const { return sysfs_; }
    const std::filesystem::path& proc_root() const { return proc_; }
    const std::filesystem::path& dev_mem() const { return dev_mem_; }

private:
    std::filesystem::path devices() const { return sysfs_ / "bus" / "pci" / "devices"; }

    std::filesystem::path sysfs_;
    std::filesystem::path proc_;
    std::filesystem::path dev_mem_;
};

// The PC most tests use:
//   00:00.0 host bridge, no driver
//   00:01.0 VGA display the firmware console uses, no driver; memory at
//           FD000000h (16 MB, prefetchable), its ROM's copy at C0000h (32 KB)
//   00:02.0 Ethernet controller bound to "e1000e"; 64-bit memory at
//           40_0010_0000h (128 KB), I/O at C000h (32 ports), a memory range
//           at C8000h below 1 MB (4 KB)
//   00:05.0 the board: vendor 4B4Ch, device 7200h, class FF0000h, no
//           driver; I/O at E000h (64 ports), memory at D0000h (4 KB)
//   00:1e.0 PCI-to-PCI bridge to bus 1, bound to "pcieport"
//   01:00.0 audio device behind it, bound to "snd_hda_intel"
void add_usual_pc(SysfsTree& tree);

}  // namespace machine::linux_hw::testing
