#pragma once
// The PCI functions of this PC with what the kernel says of each, and the
// one rule that keeps a live PC running: a function a kernel driver owns,
// every bridge, and the display the firmware console draws on are never
// written, by configuration cycle, port or memory, nor are their ports and
// memory read. Everything the machine does to a function but reading its
// configuration space asks `may_reach` first; the answer for a guarded one
// is no for good.
#include <filesystem>
#include <memory>
#include <vector>

#include "machine/linux/config_shadow.h"
#include "machine/linux/kernel_view.h"
#include "machine/linux/libpci_bus.h"
#include "posix/result.h"

namespace machine::linux_hw {

// Why a function is never written.
enum class Guard { none, driver, bridge, boot_display };

class LiveFunction {
public:
    LiveFunction(const LibpciBus::Function& on_bus, KernelFunction kernel, Guard guard)
        : on_bus_(on_bus), kernel_(std::move(kernel)), guard_(guard) {}

    PciAddress at() const { return on_bus_.at; }
    const LibpciBus::Function& on_bus() const { return on_bus_; }
    const KernelFunction& kernel() const { return kernel_; }
    Guard guard() const { return guard_; }

    // Whether a write, or a read of its ports or memory, may reach the
    // function now (reading its configuration space always may). A driver
    // bound since the machine opened guards it from then on.
    bool may_reach();

    // The writes kept from a guarded function, made on the first of them
    // from what the function holds then.
    ConfigShadow& shadow(const LibpciBus& bus);
    const ConfigShadow* shadow_if_any() const { return shadow_.get(); }

private:
    LibpciBus::Function on_bus_;
    KernelFunction kernel_;
    Guard guard_;
    std::unique_ptr<ConfigShadow> shadow_;
};

// Every function of domain 0 on `bus`, with its folder under
// <sysfs_root>/bus/pci/devices, in bus, device, function order.
posix::Result<std::vector<LiveFunction>> survey_functions(const LibpciBus& bus,
                                                          const std::filesystem::path& sysfs_root);

// The guard for a function the kernel describes so, with this class code
// (base class in the top byte of the 24 bits) and header type.
Guard guard_for(const KernelFunction& kernel, std::uint32_t class_code, std::uint8_t header_type);

}  // namespace machine::linux_hw
