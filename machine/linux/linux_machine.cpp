/*
 * Builds the two Linux machines behind the Machine interface, one over this PC's sysfs tree and
 * one over a dump file. The live path checks rights, opens the bus, surveys its functions and
 * reads the kernel's port list, and only then builds the machine; a step that fails ends it with a
 * message that names the machine. The live machine's configuration, port and memory parts share
 * one vector of functions, so a driver noticed by one part guards the function in the others too.
 * The dump machine answers configuration reads and drops writes.
 */
#include "machine/linux/linux_machine.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

#include "machine/back_end_machine.h"
#include "machine/linux/kernel_view.h"
#include "machine/linux/libpci_bus.h"
#include "machine/linux/libpci_config_source.h"
#include "machine/linux/live_functions.h"
#include "machine/linux/low_memory.h"
#include "posix/shown_text.h"

namespace machine::linux_hw {

namespace {

// All ones, as a bus reads when no device drives it; the dump machine gives it for a read of any
// port.
constexpr std::uint32_t nobody = 0xFFFFFFFFu;
constexpr const char* live_name = "T720X_MACHINE=linux";

// The reason a guarded function is never written, for messages.
std::string guard_text(Guard guard, const KernelFunction& kernel) {
    // There is no default label, so a compiler can warn when a new Guard value has no text here.
    switch (guard) {
    case Guard::none: return {};
    case Guard::driver: {
        // With the error_code overload a link that cannot be read does not throw: the driver may
        // have gone since the guard was set, and the message then just leaves the name out. A link
        // ending in drivers/e1000e gives "a kernel driver (e1000e)".
        std::error_code error;
        const auto link = std::filesystem::read_symlink(kernel.folder / "driver", error);
        const std::string name = error ? std::string() : posix::shown_text(link.filename().string());
        return "a kernel driver" + (name.empty() ? std::string() : " (" + name + ")") +
               " owns it; unbind it first to test the board";
    }
    case Guard::bridge: return "it is a bridge, which carries the buses behind it";
    case Guard::boot_display: return "it is the display the firmware console draws on";
    }
    // Reached only for Guard::none's empty text in effect, or a value outside the enumeration.
    return {};
}

// A dump's functions: no ports, no memory, no bus master.
class DumpMachine final : public BackEndMachine {
public:
    // source_ keeps a reference to the bus, not to the pointer, so it is made from the member
    // after b has been moved into it.
    explicit DumpMachine(std::unique_ptr<LibpciBus> b) : bus_(std::move(b)), source_(*bus_) {}

    std::uint8_t peek8(std::uint32_t) override { return 0xFF; }
    void poke8(std::uint32_t, std::uint8_t) override {}
    DmaBuffer dma_buffer(std::size_t) override { return {}; }

    // A dump knows no drivers, but a bridge is a bridge there too.
    std::string write_guard(std::uint8_t bus_number, std::uint8_t devfn) override {
        const PciAddress at{bus_number, devfn};
        // Register 08h holds the revision in its low byte and the class code in the other three:
        // 06040001h shifted right by 8 gives 060400h, whose top byte 06h marks a bridge.
        const std::uint32_t class_code = source_.read(at, 0x08, 4) >> 8;
        const auto header_type = static_cast<std::uint8_t>(source_.read(at, 0x0E, 1));
        return guard_text(guard_for(KernelFunction{}, class_code, header_type), KernelFunction{});
    }

private:
    ConfigSpaceSource& config_space() override { return source_; }
    std::uint32_t port_read(std::uint16_t, unsigned) override { return nobody; }
    void port_write(std::uint16_t, unsigned, std::uint32_t) override {}

    // Declared before source_, which refers to it: members are built in this order and destroyed
    // in reverse.
    std::unique_ptr<LibpciBus> bus_;
    DumpConfigSource source_;
};

// This PC's devices: configuration cycles go to source_, ports to ports_, memory to memory_ and
// transfer buffers to bus_master_. Construction takes over the bus and the surveyed functions, and
// those parts work on the members, not on the arguments.
class LiveMachine final : public BackEndMachine {
public:
    // Moves fixed_ports and physical_address out of the caller's options, which are used up
    // afterwards. fixed_ports must not be null, since it is dereferenced here; open_live_machine
    // refuses null before it gets this far. An empty physical_address is replaced by a reader of
    // this process's own pagemap.
    LiveMachine(std::unique_ptr<LibpciBus> b, std::vector<LiveFunction> f, std::vector<PortClaim> claims,
                LiveOptions& options)
        : bus_(std::move(b)),
          functions_(std::move(f)),
          source_(*bus_, functions_),
          fixed_ports_(std::move(options.fixed_ports)),
          ports_(functions_, std::move(claims), *fixed_ports_),
          memory_(functions_, options.dev_mem),
          bus_master_(options.physical_address ? std::move(options.physical_address)
                                               : pagemap_reader(options.proc_root / "self" / "pagemap")) {}

    std::uint8_t peek8(std::uint32_t address) override { return memory_.peek8(address); }
    void poke8(std::uint32_t address, std::uint8_t value) override { memory_.poke8(address, value); }
    DmaBuffer dma_buffer(std::size_t size) override { return bus_master_.get(size); }

    std::string write_guard(std::uint8_t bus_number, std::uint8_t devfn) override {
        for (LiveFunction& f : functions_) {
            if (f.at() == PciAddress{bus_number, devfn}) {
                f.may_reach();  // a driver bound since the machine opened counts
                return guard_text(f.guard(), f.kernel());
            }
        }
        // No function has this address, so there is nothing to guard; the empty text is the same
        // answer as for Guard::none.
        return {};
    }

private:
    ConfigSpaceSource& config_space() override { return source_; }
    std::uint32_t port_read(std::uint16_t port, unsigned width) override { return ports_.in(port, width); }
    void port_write(std::uint16_t port, unsigned width, std::uint32_t value) override {
        ports_.out(port, width, value);
    }

    // The order of these members matters: source_ refers to the bus and the functions, ports_ to
    // the functions and the fixed ports, memory_ to the functions. Each must come after what it
    // refers to.
    std::unique_ptr<LibpciBus> bus_;
    std::vector<LiveFunction> functions_;  // never resized: the parts below point into it
    LiveConfigSource source_;
    std::unique_ptr<FixedPorts> fixed_ports_;
    PortRouter ports_;
    LowMemory memory_;
    BusMasterMemory bus_master_;
};

// Joins the names of the set bits this machine cares about: one missing capability gives its name
// alone, two give "CAP_SYS_ADMIN and CAP_SYS_RAWIO". Other bits are passed over.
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
    // A file that cannot be read is no failure, because a kernel built without lockdown does not
    // have it; the check is then skipped.
    const auto lockdown = read_kernel_text(options.sysfs_root / "kernel" / "security" / "lockdown");
    if (lockdown) {
        const std::string mode = parse_lockdown_mode(*lockdown);
        // Any mode other than none refuses, so integrity is turned away just as confidentiality
        // is.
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
    // Capability numbers are bit positions in the CapEff mask. With Linux's numbers 21 and 17 this
    // is 220000h; a process holding only bit 17 leaves 200000h in missing.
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

// Four hex digits at least, as sysfs writes domains: 1 gives "0001", while 10000h keeps its five
// digits. The buffer has room for the eight digits a 32-bit value can need.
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
    // These messages already begin with the machine's name, so the error is passed on without the
    // prefix the later steps add.
    if (auto rights = check_rights(options); !rights) return posix::failure(rights.error());
    auto bus = LibpciBus::open_sysfs(options.sysfs_root);
    if (!bus) return posix::failure(std::string(live_name) + ": " + bus.error());
    auto functions = survey_functions(**bus, options.sysfs_root);
    if (!functions) return posix::failure(std::string(live_name) + ": " + functions.error());
    // Ports a kernel driver holds are never touched; without the list none
    // could be told apart.
    const auto ioports = read_kernel_text(options.proc_root / "ioports");
    if (!ioports) return posix::failure(std::string(live_name) + ": " + ioports.error());
    // Comes after the last step that can fail, so a refused open yields its error and no note, and
    // before the bus is moved into the machine below.
    tell_other_domains(**bus, live_name, options.notes != nullptr ? *options.notes : std::cerr);
    return std::unique_ptr<machine::Machine>(std::make_unique<LiveMachine>(
        std::move(*bus), std::move(*functions), parse_port_claims(*ioports), options));
}

// Unlike the live machine this checks no capabilities: it touches no device, so being able to read
// the file is enough.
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
