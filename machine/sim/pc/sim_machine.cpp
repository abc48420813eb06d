/*
 * Simulates a whole PC with its boards as one object, on virtual time. Port, memory and BIOS
 * accesses first advance the shared clock, then go to RAM or the bus, and a place where nothing
 * answers reads as all ones. open_sim_machine builds it in a fixed order: description, lock,
 * clean-up, devices, bus, then resource assignment. The chips get the machine's clock and a view
 * of its RAM, so both must outlive them, which the member order in SimMachine ensures.
 */
#include "machine/sim/sim_machine.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "machine/back_end_machine.h"
#include "machine/sim/bus/bus_config_source.h"
#include "machine/sim/bus/generic_device.h"
#include "machine/sim/bus/pci_bus.h"
#include "machine/sim/chip/t720x_chip.h"
#include "machine/sim/description.h"
#include "machine/sim/machine_lock.h"
#include "machine/sim/nvram/nvram_part.h"
#include "machine/sim/own_files.h"
#include "machine/sim/pc/sim_time.h"

namespace machine::sim {

namespace {

// Conventional memory and the video window: what the processor and a bus
// master reach as RAM.
constexpr std::uint32_t conventional_end = 0xA0000;
constexpr std::uint32_t video_end = 0xC0000;
constexpr std::uint32_t one_megabyte = 0x100000;

class SimMachine final : public machine::BackEndMachine {
public:
    SimMachine(MachineLock lock, const MachineDescription& d)
        : BackEndMachine(d.bios), lock_(std::move(lock)), ram_(video_end, 0), source_(bus_, d.bios.last_bus),
          free_memory_(d.free_memory), dma_first_(d.dma_buffer), dma_next_(d.dma_buffer) {}

    VirtualClock& clock() { return clock_; }
    PciBus& bus() { return bus_; }
    // Stops at A0000h: a bus master gets no view of the video window, though ram_ has bytes for
    // it.
    std::span<std::uint8_t> bus_master_memory() { return {ram_.data(), conventional_end}; }

    void pci_bios(machine::Regs& regs) override {
        clock_.advance(bios_call_ns);
        BackEndMachine::pci_bios(regs);
    }

    std::uint8_t peek8(std::uint32_t address) override {
        clock_.advance(memory_access_ns);
        if (address < conventional_end) return ram_[address];
        if (address >= one_megabyte) return 0xFF;
        // From A0000h up to one megabyte the bus is asked first, so a device mapped over the video
        // window hides the RAM there. Unclaimed, B8000h reads from ram_ and C8000h reads FFh.
        if (std::uint8_t value = 0; bus_.memory_read(address, value)) return value;
        return address < video_end ? ram_[address] : 0xFF;
    }

    void poke8(std::uint32_t address, std::uint8_t value) override {
        clock_.advance(memory_access_ns);
        if (address < conventional_end) {
            ram_[address] = value;
            return;
        }
        if (address >= one_megabyte) return;
        if (bus_.memory_write(address, value)) return;
        if (address < video_end) ram_[address] = value;
    }

    machine::DmaBuffer dma_buffer(std::size_t size) override {
        const std::uint64_t start = dma_next_;
        // dma_next_ stays put on a refusal, so a smaller request can still succeed afterwards.
        if (start + size > conventional_end) return {};
        // Later buffers keep the first one's alignment, so a test that asks
        // for an odd placement gets it every time.
        const std::uint64_t end = start + size;
        // The next start is rounded up to 16 and given the first buffer's offset within 16: 100h
        // bytes at 10004h end at 10104h, which rounds to 10110h, so the next buffer starts at
        // 10114h.
        dma_next_ = static_cast<std::uint32_t>(((end + 15) & ~std::uint64_t{15}) + (dma_first_ & 15u));
        return {ram_.data() + start, static_cast<std::uint32_t>(start), size};
    }

    // The simulated processor is the program's alone: its interrupts can be
    // turned off.
    void disable_interrupts() override { clock_.disable_interrupts(); }
    void enable_interrupts() override { clock_.enable_interrupts(); }
    std::uint32_t free_memory() override { return free_memory_; }

    SimStatus status() const { return {clock_.now(), clock_.interrupts_enabled(), clock_.timer_interrupts()}; }

private:
    machine::ConfigSpaceSource& config_space() override { return source_; }
    // Delays pass in virtual time, without sleeping.
    machine::Clock& machine_clock() override { return clock_; }

    std::uint32_t port_read(std::uint16_t port, unsigned width) override {
        clock_.advance(port_access_ns);
        if (std::uint32_t value = 0; bus_.io_read(port, width, value)) return value;
        // Nothing drives the bus: it floats high.
        return 0xFFFFFFFFu;
    }

    void port_write(std::uint16_t port, unsigned width, std::uint32_t value) override {
        clock_.advance(port_access_ns);
        (void)bus_.io_write(port, width, value);
    }

    // Declared first so that it is released last, after the nvRAM files
    // have been closed.
    MachineLock lock_;
    VirtualClock clock_;
    // Sized once and never resized, because bus master spans and DMA buffers point into it. It
    // stands before bus_ so that it still exists while the chips are destroyed.
    std::vector<std::uint8_t> ram_;
    PciBus bus_;
    BusConfigSource source_;
    std::uint32_t free_memory_;
    std::uint32_t dma_first_;
    std::uint32_t dma_next_;
};

}  // namespace

posix::Result<std::unique_ptr<machine::Machine>> open_sim_machine(const std::filesystem::path& given) {
    // The machine by its real path: a link to its description, or its
    // folder, reaches the same lock and the same nvRAM files.
    const auto description = real_description_path(given);
    if (!description) return posix::failure(description.error());
    const auto d = read_description(*description);
    if (!d) return posix::failure(d.error());
    auto lock = MachineLock::take(*description);
    if (!lock) return posix::failure(lock.error());
    // Only the holder of the lock may do this: without it, a temporary file another program is
    // still writing could be deleted.
    remove_stale_temporaries(*d, *description);
    auto m = std::make_unique<SimMachine>(std::move(lock).value(), *d);
    std::vector<std::unique_ptr<PciFunction>> functions;
    for (const GenericDescription& g : d->generic) functions.push_back(std::make_unique<GenericDevice>(g));
    std::vector<PinnedBar> pinned;
    for (const BoardDescription& b : d->boards) {
        std::unique_ptr<NvramPart> part;
        // A part name outside the table, such as "none", leaves part null: the board has no nvRAM
        // and no file is opened.
        if (const NvramPartInfo* info = find_nvram_part(b.part)) {
            auto file = NvramFile::open(nvram_path(*description, b), info->size);
            if (!file) return posix::failure(file.error());
            part = make_nvram_part(*info, std::move(file).value(), b.faults.nvram_write_protected);
        }
        auto chip = std::make_unique<T720xChip>(b, std::move(part), m->clock(), m->bus_master_memory());
        if (b.faults.badr0_misplaced == Badr0Misplacement::below_a0000) {
            // The pointer is taken before the move below; moving the unique_ptr leaves the chip
            // itself in place, so it stays good through the sorting.
            pinned.push_back({chip.get(), misplaced_low_address});
        }
        functions.push_back(std::move(chip));
    }
    // In bus order, each goes in at the end of the bus.
    std::stable_sort(functions.begin(), functions.end(), [](const auto& x, const auto& y) {
        // The bus is compared before devfn, so bus 0 devfn 50h comes before bus 1 devfn 08h.
        return std::pair(x->location().bus, x->location().devfn()) < std::pair(y->location().bus, y->location().devfn());
    });
    for (auto& f : functions) m->bus().add(std::move(f));
    assign_resources(m->bus(), pinned);
    return std::unique_ptr<machine::Machine>(std::move(m));
}

std::optional<SimStatus> sim_status(const machine::Machine& m) {
    // A machine of another back end fails the cast and gives nullopt.
    if (const auto* sim = dynamic_cast<const SimMachine*>(&m)) return sim->status();
    return std::nullopt;
}

const std::vector<std::string>& nvram_part_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const NvramPartInfo& p : nvram_parts()) out.emplace_back(p.name);
        return out;
    }();
    return names;
}

std::uint32_t nvram_part_size(const std::string& part) {
    const NvramPartInfo* info = find_nvram_part(part);
    // 0 marks an unknown name; no part in the table has that size.
    return info != nullptr ? info->size : 0;
}

}  // namespace machine::sim
