/*
 * Keeps functions sorted by place, routes each port or memory access to one that answers, and
 * hands out addresses at power-on. Adding a function or changing what one decodes raises a flag;
 * the next access that needs the map rebuilds it, then asks functions from the claimant onward.
 * The assignment writes BARs directly, so it raises the flag itself, and it visits functions in
 * bus order, which settles who gets which address.
 */
#include "machine/sim/bus/pci_bus.h"

#include <algorithm>
#include <unordered_map>

namespace machine::sim {

namespace {

// Sorts by bus, then device and function, and doubles as the index into `places_`: bus 1, devfn
// 10h gives 110h.
std::uint32_t key(const PciLocation& l) { return std::uint32_t{l.bus} << 8 | l.devfn(); }

// Both alignments must be powers of two: D0010h aligned up to 100h is D0100h.
std::uint64_t align_down(std::uint64_t value, std::uint64_t alignment) { return value & ~(alignment - 1); }
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// A cursor moves only when a request fits, so a refused BAR leaves the room to smaller ones after
// it. Gaps that alignment opens are not filled later.
class Allocator {
public:
    // Sizes 40h, 40h and 100h in turn get E000h, DFC0h and DE00h.
    bool io(std::uint64_t size, std::uint32_t& address) {
        // The first region starts at the top, later ones below it.
        const std::uint64_t base = first_io_ ? align_down(io_assignment_top, std::max<std::uint64_t>(size, 4))
                                             : (io_next_ >= size ? align_down(io_next_ - size, size) : 0);
        // The lower bound also refuses the 0 that stands for no room left.
        if (base < 0x1000 || base + size > 0x10000) return false;
        first_io_ = false;
        io_next_ = base;
        address = static_cast<std::uint32_t>(base);
        return true;
    }

    bool low_memory(std::uint64_t size, std::uint32_t& address) {
        const std::uint64_t base = align_up(low_next_, size);
        if (base + size > low_memory_end) return false;
        low_next_ = base + size;
        address = static_cast<std::uint32_t>(base);
        return true;
    }

    bool high_memory(std::uint64_t size, std::uint32_t& address) {
        // Keeps the unsigned subtraction below from wrapping.
        if (high_next_ < size) return false;
        const std::uint64_t base = align_down(high_next_ - size, size);
        if (base < 0x100000) return false;
        high_next_ = base;
        address = static_cast<std::uint32_t>(base);
        return true;
    }

private:
    bool first_io_ = true;
    std::uint64_t io_next_ = io_assignment_top;
    std::uint64_t low_next_ = low_memory_first;
    std::uint64_t high_next_ = high_memory_top;
};

}  // namespace

// Functions come in bus order as a rule, so that each goes in at the end.
void PciBus::add(std::unique_ptr<PciFunction> function) {
    const std::uint32_t k = key(function->location());
    // A function at a place already taken goes behind the one there, and find() then gives the
    // newer.
    const auto at = std::upper_bound(functions_.begin(), functions_.end(), k,
                                     [](std::uint32_t wanted, const auto& f) { return wanted < key(f->location()); });
    function->config().decoding_changed = &decoding_changed_;
    // Taken before the insertion, which makes `at` invalid.
    const auto index = static_cast<std::size_t>(at - functions_.begin());
    functions_.insert(at, std::move(function));
    // Everything behind the new function has moved up one, so its place entry is renumbered.
    for (std::size_t i = index; i < functions_.size(); ++i) {
        places_[key(functions_[i]->location())] = static_cast<std::uint32_t>(i + 1);
    }
    decoding_changed_ = true;
}

const DecodeMap& PciBus::decode_map() {
    if (decoding_changed_) {
        map_.rebuild(functions_);
        decoding_changed_ = false;
    }
    return map_;
}

// Functions before the claimant need no asking: none of them has a range over that cell.
template <typename Ask>
bool PciBus::first_answer(std::size_t claimant, Ask ask) {
    if (claimant == DecodeMap::nobody) return false;
    for (std::size_t i = claimant; i < functions_.size(); ++i) {
        if (ask(*functions_[i])) return true;
    }
    return false;
}

bool PciBus::io_read(std::uint16_t port, unsigned width, std::uint32_t& value) {
    return first_answer(decode_map().port_claimant(port),
                        [&](PciFunction& f) { return f.io_read(port, width, value); });
}

bool PciBus::io_write(std::uint16_t port, unsigned width, std::uint32_t value) {
    return first_answer(decode_map().port_claimant(port),
                        [&](PciFunction& f) { return f.io_write(port, width, value); });
}

// Outside upper memory (where the machine never asks) every function is
// asked in turn.
bool PciBus::memory_read(std::uint32_t address, std::uint8_t& value) {
    // The map's memory table covers only this window, so other addresses start at function 0.
    const bool upper = address >= upper_memory_first && address < upper_memory_end;
    return first_answer(upper ? decode_map().memory_claimant(address) : 0,
                        [&](PciFunction& f) { return f.memory_read(address, value); });
}

bool PciBus::memory_write(std::uint32_t address, std::uint8_t value) {
    const bool upper = address >= upper_memory_first && address < upper_memory_end;
    return first_answer(upper ? decode_map().memory_claimant(address) : 0,
                        [&](PciFunction& f) { return f.memory_write(address, value); });
}

void assign_resources(PciBus& bus, const std::vector<PinnedBar>& pinned) {
    Allocator allocator;
    std::unordered_map<const PciFunction*, std::uint32_t> pinned_at;
    for (const PinnedBar& p : pinned) pinned_at.emplace(p.function, p.address);
    for (const auto& f : bus.functions()) {
        ConfigSpace& c = f->config();
        std::uint16_t command = c.command();
        const auto pin = pinned_at.find(f.get());
        for (unsigned i = 0; i < c.bars.size(); ++i) {
            Bar& bar = c.bars[i];
            bool placed = false;
            std::uint32_t address = 0;
            // A pinned address is used as given and moves no cursor.
            if (i == 0 && pin != pinned_at.end() && bar.type != BarType::none) {
                address = pin->second;
                placed = true;
            } else if (bar.type == BarType::io) {
                placed = allocator.io(bar.size, address);
            } else if (bar.type == BarType::memory32 || bar.type == BarType::memory64) {
                placed = bar.below_1mb ? allocator.low_memory(bar.size, address)
                                       : allocator.high_memory(bar.size, address);
            }
            // A BAR without room adds no enable bit. The high half of a 64-bit BAR also ends here,
            // as no branch above matches it.
            if (!placed) continue;
            bar.address = address;
            bar.assigned = true;
            command |= bar.type == BarType::io ? command_bit::io_space : command_bit::memory_space;
        }
        if (c.rom.type != BarType::none) {
            std::uint32_t address = 0;
            // A placed ROM adds no command bit, so it does not turn memory decode on by itself.
            if (allocator.high_memory(c.rom.size, address)) {
                c.rom.address = address;
                c.rom.assigned = true;
            }
        }
        c.set_command(command);
    }
    bus.decoding_changed();
}

}  // namespace machine::sim
