#pragma once
// Real hardware under Linux: "linux" for the devices of this PC,
// "linux:dump=FILE" for configuration spaces from an lspci -x dump.
//
// On this PC the PCI BIOS is answered from libpci over sysfs. What a kernel
// driver owns, every bridge and the firmware console's display are never
// written (see live_functions.h): their configuration writes go to a shadow,
// their ports and memory are left alone. The board under test, which has no
// driver, is written for real.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "machine/linux/bus_master_memory.h"
#include "machine/linux/port_router.h"
#include "machine/machine.h"
#include "posix/result.h"

namespace machine::linux_hw {

// "linux": this PC, its fixed ports through the processor's own port
// instructions.
posix::Result<std::unique_ptr<machine::Machine>> open_this_pc();

// Where the live machine finds the PC. The defaults are this PC's; tests
// give copies of their own and a double for the fixed ports.
struct LiveOptions {
    std::filesystem::path sysfs_root = "/sys";
    std::filesystem::path proc_root = "/proc";
    std::filesystem::path dev_mem = "/dev/mem";
    std::unique_ptr<FixedPorts> fixed_ports;  // required
    // Empty: <proc_root>/self/pagemap.
    PhysicalAddressOf physical_address;
    // Where a note for the user goes before any screen is drawn; std::cerr
    // when null.
    std::ostream* notes = nullptr;
};

// Checks the rights the machine needs (root's capabilities, a kernel that is
// not locked down) before it reads anything else, then takes stock of the
// PC's functions.
posix::Result<std::unique_ptr<machine::Machine>> open_live_machine(LiveOptions options);

// A dump's functions: writes change nothing, ports and memory read all ones,
// and there is no bus-master buffer.
posix::Result<std::unique_ptr<machine::Machine>> open_dump_machine(const std::filesystem::path& file,
                                                                   std::ostream& notes);

}  // namespace machine::linux_hw
