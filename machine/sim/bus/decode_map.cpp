#include "machine/sim/bus/decode_map.h"

#include <algorithm>

namespace machine::sim {

namespace {

// Gives each cell of a table the first owner that claims it. Functions
// come in bus order, so a cell once given is never given again; the cells
// given are skipped in one step, so that overlapping claims (BARs put at
// one address by a program) cost no more than the table is long.
class Painter {
public:
    explicit Painter(std::vector<std::uint32_t>& cells) : cells_(cells), next_(cells.size() + 1) {
        for (std::size_t i = 0; i < next_.size(); ++i) next_[i] = static_cast<std::uint32_t>(i);
    }

    // Cells `first` up to, not including, `end`, clipped to the table.
    void paint(std::uint64_t first, std::uint64_t end, std::uint32_t owner) {
        end = std::min<std::uint64_t>(end, cells_.size());
        for (std::uint64_t at = free_from(first); at < end; at = free_from(at + 1)) {
            cells_[at] = owner;
            next_[at] = static_cast<std::uint32_t>(at + 1);
        }
    }

private:
    // The first cell from `at` that nobody owns yet (the table's length
    // when there is none).
    std::uint64_t free_from(std::uint64_t at) {
        if (at >= cells_.size()) return cells_.size();
        std::uint32_t i = static_cast<std::uint32_t>(at);
        while (next_[i] != i) {
            next_[i] = next_[next_[i]];  // halves the path for the next look
            i = next_[i];
        }
        return i;
    }

    std::vector<std::uint32_t>& cells_;
    std::vector<std::uint32_t> next_;
};

}  // namespace

void DecodeMap::rebuild(const std::vector<std::unique_ptr<PciFunction>>& functions) {
    ports_.assign(0x10000, 0);
    memory_.assign((upper_memory_end - upper_memory_first) / memory_block_bytes, 0);
    Painter ports(ports_);
    Painter memory(memory_);
    std::vector<DecodedRange> ranges;
    for (std::size_t i = 0; i < functions.size(); ++i) {
        const auto owner = static_cast<std::uint32_t>(i + 1);
        ranges.clear();
        functions[i]->decoded_ports(ranges);
        for (const DecodedRange& r : ranges) ports.paint(r.first, r.end, owner);
        ranges.clear();
        functions[i]->decoded_memory(ranges);
        for (const DecodedRange& r : ranges) {
            if (r.end <= upper_memory_first || r.first >= upper_memory_end) continue;
            const std::uint64_t first = std::max<std::uint64_t>(r.first, upper_memory_first) - upper_memory_first;
            const std::uint64_t end = std::min<std::uint64_t>(r.end, upper_memory_end) - upper_memory_first;
            memory.paint(first / memory_block_bytes, (end + memory_block_bytes - 1) / memory_block_bytes, owner);
        }
    }
}

}  // namespace machine::sim
