#include "machine/linux/linux_machine.h"

#include <time.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <vector>

#include "machine/linux/kernel_view.h"
#include "machine/linux/libpci_bus.h"
#include "machine/linux/libpci_config_source.h"
#include "machine/linux/live_functions.h"
#include "machine/linux/low_memory.h"
#include "machine/pci_bios_emulation.h"
#include "posix/shown_text.h"

namespace machine::linux_hw {

namespace {

constexpr std::uint32_t nobody = 0xFFFFFFFFu;
constexpr const char* live_name = "T720X_MACHINE=linux";

// What both Linux machines do alike: the PCI BIOS from the emulation, time
// from the system's clocks, interrupts that user space cannot turn off.
class LinuxMachine : public machine::Machine {
public:
    explicit LinuxMachine(ConfigSpaceSource& source) : bios_(PciBiosBehaviour{}, source) {}

    void pci_bios(Regs& regs) override { bios_.call(regs); }

    std::uint8_t in8(std::uint16_t port) override { return static_cast<std::uint8_t>(port_in(port, 1)); }
    std::uint16_t in16(std::uint16_t port) override { return static_cast<std::uint16_t>(port_in(port, 2)); }
    std::uint32_t in32(std::uint16_t port) override { return port_in(port, 4); }
    void out8(std::uint16_t port, std::uint8_t value) override { port_out(port, 1, value); }
    void out16(std::uint16_t port, std::uint16_t value) override { port_out(port, 2, value); }
    void out32(std::uint16_t port, std::uint32_t value) override { port_out(port, 4, value); }

    // The kernel keeps the processor's interrupts; a burst that must not be
    // interrupted cannot be made so from here.
    void disable_interrupts() override {}
    void enable_interrupts() override {}

    std::uint32_t clock_seconds() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint32_t>(now.tv_sec);
    }

    void delay_ms(std::uint32_t ms) override {
        timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
        // A signal cuts a sleep short; the rest is slept.
        while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
        }
    }

    std::uint32_t free_memory() override { return machine::default_free_memory; }

protected:
    virtual std::uint32_t port_in(std::uint16_t port, unsigned width) = 0;
    virtual void port_out(std::uint16_t port, unsigned width, std::uint32_t value) = 0;

private:
    PciBiosEmulation bios_;
};

// The reason a guarded function is never written, for messages.
std::string guard_text(Guard guard, const KernelFunction& kernel) {
    switch (guard) {
    case Guard::none: return {};
    case Guard::driver: {
        std::error_code error;
        const auto link = std::filesystem::read_symlink(kernel.folder / "driver", error);
        const std::string name = error ? std::string() : posix::shown_text(link.filename().string());
        return "a kernel driver" + (name.empty() ? std::string() : " (" + name + ")") +
               " owns it; unbind it first to test the board";
    }
    case Guard::bridge: return "it is a bridge, which carries the buses behind it";
    case Guard::boot_display: return "it is the display the firmware console draws on";
    }
    return {};
}

// The parts of each machine, made before the emulation that asks them (a
// base class ahead of LinuxMachine is built first).
struct DumpParts {
    explicit DumpParts(std::unique_ptr<LibpciBus> b) : bus(std::move(b)), source(*bus) {}
    std::unique_ptr<LibpciBus> bus;
    DumpConfigSource source;
};

class DumpMachine final : private DumpParts, public LinuxMachine {
public:
    explicit DumpMachine(std::unique_ptr<LibpciBus> b) : DumpParts(std::move(b)), LinuxMachine(source) {}

    std::uint8_t peek8(std::uint32_t) override { return 0xFF; }
    void poke8(std::uint32_t, std::uint8_t) override {}
    DmaBuffer dma_buffer(std::size_t) override { return {}; }

    // A dump knows no drivers, but a bridge is a bridge there too.
    std::string write_guard(std::uint8_t bus_number, std::uint8_t devfn) override {
        const PciAddress at{bus_number, devfn};
        const std::uint32_t class_code = source.read(at, 0x08, 4) >> 8;
        const auto header_type = static_cast<std::uint8_t>(source.read(at, 0x0E, 1));
        return guard_text(guard_for(KernelFunction{}, class_code, header_type), KernelFunction{});
    }

private:
    std::uint32_t port_in(std::uint16_t, unsigned) override { return nobody; }
    void port_out(std::uint16_t, unsigned, std::uint32_t) override {}
};

struct LiveParts {
    LiveParts(std::unique_ptr<LibpciBus> b, std::vector<LiveFunction> f, std::vector<PortClaim> claims,
              LiveOptions& options)
        : bus(std::move(b)),
          functions(std::move(f)),
          source(*bus, functions),
          fixed_ports(std::move(options.fixed_ports)),
          ports(functions, std::move(claims), *fixed_ports),
          memory(functions, options.dev_mem),
          bus_master(options.physical_address ? std::move(options.physical_address)
                                              : pagemap_reader(options.proc_root / "self" / "pagemap")) {}
    std::unique_ptr<LibpciBus> bus;
    std::vector<LiveFunction> functions;  // never resized: the parts below point into it
    LiveConfigSource source;
    std::unique_ptr<FixedPorts> fixed_ports;
    PortRouter ports;
    LowMemory memory;
    BusMasterMemory bus_master;
};

class LiveMachine final : private LiveParts, public LinuxMachine {
public:
    LiveMachine(std::unique_ptr<LibpciBus> b, std::vector<LiveFunction> f, std::vector<PortClaim> claims,
                LiveOptions& options)
        : LiveParts(std::move(b), std::move(f), std::move(claims), options), LinuxMachine(source) {}

    std::uint8_t peek8(std::uint32_t address) override { return memory.peek8(address); }
    void poke8(std::uint32_t address, std::uint8_t value) override { memory.poke8(address, value); }
    DmaBuffer dma_buffer(std::size_t size) override { return bus_master.get(size); }

    std::string write_guard(std::uint8_t bus_number, std::uint8_t devfn) override {
        for (LiveFunction& f : functions) {
            if (f.at() == PciAddress{bus_number, devfn}) {
                f.may_reach();  // a driver bound since the machine opened counts
                return guard_text(f.guard(), f.kernel());
            }
        }
        return {};
    }

private:
    std::uint32_t port_in(std::uint16_t port, unsigned width) override { return ports.in(port, width); }
    void port_out(std::uint16_t port, unsigned width, std::uint32_t value) override {
        ports.out(port, width, value);
    }
};

std::string capability_names(std::uint64_t missing) {
    std::string names;
    for (const auto& [bit, name] : {std::pair{cap_sys_admin, "CAP_SYS_ADMIN"}, std::pair{cap_sys_rawio, "CAP_SYS_RAWIO"}}) {
        if ((missing >> bit & 1u) == 0) continue;
        if (!names.empty()) names += " and ";
        names += name;
    }
    return names;
}

// Everything the live machine needs of the system that can be known before
// it is used: the capabilities for the configuration spaces, the resource
// files, ioperm and /dev/mem, and a kernel that is not locked down (which
// refuses all of those even to root).
posix::Result<> check_rights(const LiveOptions& options) {
    const auto lockdown = read_kernel_text(options.sysfs_root / "kernel" / "security" / "lockdown");
    if (lockdown) {
        const std::string mode = parse_lockdown_mode(*lockdown);
        if (!mode.empty() && mode != "none") {
            return posix::failure(std::string(live_name) + ": the kernel is locked down (" + mode +
                                  "), which shuts programs out of PCI devices, ports and /dev/mem; "
                                  "boot without lockdown, or unset T720X_MACHINE for the simulated PC");
        }
    }
    const std::filesystem::path status_file = options.proc_root / "self" / "status";
    const auto status = read_kernel_text(status_file);
    if (!status) return posix::failure(std::string(live_name) + ": " + status.error());
    const auto capabilities = parse_effective_capabilities(*status);
    if (!capabilities) return posix::failure(std::string(live_name) + ": " + status_file.string() + " has no CapEff line");
    const std::uint64_t needed = std::uint64_t{1} << cap_sys_admin | std::uint64_t{1} << cap_sys_rawio;
    const std::uint64_t missing = needed & ~*capabilities;
    if (missing != 0) {
        return posix::failure(std::string(live_name) +
                              " needs root: the PCI devices, ports and memory of this PC are open only to a program "
                              "with CAP_SYS_ADMIN and CAP_SYS_RAWIO, and this one lacks " +
                              capability_names(missing) + "; run it as root, or unset T720X_MACHINE for the simulated PC");
    }
    return posix::success();
}

std::string domain_list(const std::vector<std::uint32_t>& domains) {
    std::string text;
    for (std::uint32_t d : domains) {
        char number[16];
        std::snprintf(number, sizeof number, "%04x", d);
        if (!text.empty()) text += ", ";
        text += number;
    }
    return text;
}

// Said once, before the screen is drawn: the PCI BIOS numbers functions by
// bus only, so other domains cannot be reached through it.
void tell_other_domains(const LibpciBus& bus, const std::string& name, std::ostream& notes) {
    if (bus.other_domains().empty()) return;
    notes << name << ": only PCI domain 0 is reached, as through a PCI BIOS; the functions of domain"
          << (bus.other_domains().size() > 1 ? "s " : " ") << domain_list(bus.other_domains()) << " are left out\n";
}

}  // namespace

posix::Result<std::unique_ptr<machine::Machine>> open_live_machine(LiveOptions options) {
    if (!options.fixed_ports) return posix::failure(std::string(live_name) + ": no way to the fixed ports");
    if (auto rights = check_rights(options); !rights) return posix::failure(rights.error());
    auto bus = LibpciBus::open_sysfs(options.sysfs_root);
    if (!bus) return posix::failure(std::string(live_name) + ": " + bus.error());
    auto functions = survey_functions(**bus, options.sysfs_root);
    if (!functions) return posix::failure(std::string(live_name) + ": " + functions.error());
    // Ports a kernel driver holds are never touched; without the list none
    // could be told apart.
    const auto ioports = read_kernel_text(options.proc_root / "ioports");
    if (!ioports) return posix::failure(std::string(live_name) + ": " + ioports.error());
    tell_other_domains(**bus, live_name, options.notes != nullptr ? *options.notes : std::cerr);
    return std::unique_ptr<machine::Machine>(std::make_unique<LiveMachine>(
        std::move(*bus), std::move(*functions), parse_port_claims(*ioports), options));
}

posix::Result<std::unique_ptr<machine::Machine>> open_dump_machine(const std::filesystem::path& file,
                                                                   std::ostream& notes) {
    // The name goes into notes on stderr as well as messages: escaped.
    const std::string name = "T720X_MACHINE=linux:dump=" + posix::shown_text(file.string());
    auto bus = LibpciBus::open_dump(file);
    if (!bus) return posix::failure(name + ": " + bus.error());
    tell_other_domains(**bus, name, notes);
    return std::unique_ptr<machine::Machine>(std::make_unique<DumpMachine>(std::move(*bus)));
}

}  // namespace machine::linux_hw
