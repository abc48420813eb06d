/*
 * Turns port and memory accesses into calls on the chip's registers and moves FIFO data on behalf
 * of the bus master. An access is matched to the add-on ports or to BADR0, cut by split_read or
 * split_write into one call per double word register, and followed by run_bus_master. Data
 * therefore moves only at the end of an access, never between the pieces of one. Both sides work
 * on the same FIFOs and transfer counts, so an access on one side can change what the other sees
 * next.
 */
#include "machine/sim/chip/t720x_chip.h"

#include <algorithm>
#include <optional>

namespace machine::sim {

namespace {

// Falls back to the chip's defaults when there is no part, when it is too small to hold 64 bytes
// at the image offset, or when the image starts with two FFh bytes. `loaded` is true only if the
// part's own bytes are returned.
ConfigImageBytes image_of(const NvramPart* part, bool& loaded) {
    loaded = false;
    if (part == nullptr || part->size() < config_image_offset + 64) return chip_default_image();
    ConfigImageBytes image{};
    for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = part->settled(config_image_offset + i);
    if (image[0] == 0xFF && image[1] == 0xFF) return chip_default_image();
    loaded = true;
    return image;
}

}  // namespace

// The part is moved into nvram_ first, and the body then reads the image through it. The clock and
// the RAM are only referred to, so both must outlive the chip.
T720xChip::T720xChip(const BoardDescription& board, std::unique_ptr<NvramPart> part, VirtualClock& clock,
                     std::span<std::uint8_t> ram)
    : PciFunction(board.location, board.faults.hidden_from_search),
      board_(board),
      clock_(clock),
      ram_(ram),
      nvram_(std::move(part), board.faults.nvram_stuck_busy) {
    Badr0Kind kind = board.badr0;
    // A misplacement fault overrides the kind of BADR0 the board asks for.
    if (board.faults.badr0_misplaced == Badr0Misplacement::below_a0000) kind = Badr0Kind::memory_below_1mb;
    if (board.faults.badr0_misplaced == Badr0Misplacement::above_1mb) kind = Badr0Kind::memory;
    config_ = chip_config_from_image(image_of(nvram_.part(), loaded_from_nvram_), kind);
}

// Bytes are gathered in address order. Four bytes at offset 6 become register 1 with lanes 2-3,
// giving the low half of the result, then register 2 with lanes 0-1, giving the high half. `whole`
// is true only for an aligned 4-byte access.
template <typename Read>
std::uint32_t T720xChip::split_read(std::uint32_t offset, unsigned width, Read read_register) {
    std::uint32_t result = 0;
    for (unsigned done = 0; done < width;) {
        const std::uint32_t at = offset + done;
        const unsigned lane = at & 3u;
        const unsigned n = std::min(width - done, 4 - lane);
        const std::uint32_t v = read_register(at >> 2, lane_mask(lane, n), width == 4 && lane == 0);
        // Four lanes need their own case, since shifting a 32-bit value by 32 is undefined.
        const std::uint32_t mask = n == 4 ? 0xFFFFFFFFu : (1u << (8 * n)) - 1u;
        result |= ((v >> (8 * lane)) & mask) << (8 * done);
        done += n;
    }
    // This runs after the result is complete, so the caller gets the registers as they were before
    // any transfer the read made room for.
    run_bus_master();
    return result;
}

template <typename Write>
void T720xChip::split_write(std::uint32_t offset, unsigned width, std::uint32_t value, Write write_register) {
    for (unsigned done = 0; done < width;) {
        const std::uint32_t at = offset + done;
        const unsigned lane = at & 3u;
        const unsigned n = std::min(width - done, 4 - lane);
        // The part may still carry bits outside its lanes, so a register writer must go by the
        // lane mask and not by the value alone.
        const std::uint32_t part = done == 0 ? value : value >> (8 * done);
        write_register(at >> 2, lane_mask(lane, n), width == 4 && lane == 0, part << (8 * lane));
        done += n;
    }
    run_bus_master();
}

bool T720xChip::maps_addon(std::uint16_t port) const {
    if (!board_.addon_ports) return false;
    return (port >= addon_first_port && port <= addon_last_port) ||
           (port >= addon_write_count_port && port < addon_read_count_port + 4);
}

void T720xChip::decoded_ports(std::vector<DecodedRange>& out) const {
    if (board_.addon_ports) {
        // The second figure is the first port past the range, hence the + 1 here and the + 4
        // below.
        out.push_back({addon_first_port, addon_last_port + 1u});
        out.push_back({addon_write_count_port, addon_read_count_port + 4u});
    }
    if (const auto range = config_.io_range(0)) out.push_back(*range);
}

void T720xChip::decoded_memory(std::vector<DecodedRange>& out) const {
    if (const auto range = config_.memory_range(0)) out.push_back(*range);
}

bool T720xChip::io_read(std::uint16_t port, unsigned width, std::uint32_t& value) {
    // The add-on ports are tried first and win if BADR0 is placed over them.
    if (maps_addon(port)) {
        if (port >= addon_write_count_port) {
            value = split_read(port - addon_write_count_port, width, [&](unsigned index, unsigned, bool) {
                // 718h gives index 0, the write count, and 71Ch gives index 1, the read count.
                return (index & 1u) == 0 ? mwtcr_ : mrtcr_;
            });
        } else {
            value = split_read(port - addon_first_port, width, [&](unsigned index, unsigned lanes, bool whole) {
                return read_addon(index & 15u, lanes, whole);
            });
        }
        return true;
    }
    if (const auto offset = operation_offset_io(port)) {
        value = split_read(*offset, width, [&](unsigned index, unsigned lanes, bool whole) {
            return read_operation(index & 15u, lanes, whole);
        });
        return true;
    }
    return false;
}

bool T720xChip::io_write(std::uint16_t port, unsigned width, std::uint32_t value) {
    if (maps_addon(port)) {
        if (port >= addon_write_count_port) {
            split_write(port - addon_write_count_port, width, value,
                        [&](unsigned index, unsigned lanes, bool, std::uint32_t v) {
                            std::uint32_t& count = (index & 1u) == 0 ? mwtcr_ : mrtcr_;
                            count = merge_lanes(count, v, lanes);
                        });
        } else {
            split_write(port - addon_first_port, width, value,
                        [&](unsigned index, unsigned lanes, bool whole, std::uint32_t v) {
                            write_addon(index & 15u, lanes, whole, v);
                        });
        }
        return true;
    }
    if (const auto offset = operation_offset_io(port)) {
        write_operations(*offset, width, value);
        return true;
    }
    return false;
}

bool T720xChip::memory_read(std::uint32_t address, std::uint8_t& value) {
    const auto offset = config_.memory_offset(0, address);
    if (!offset) return false;
    // Memory accesses come one byte at a time, so `whole` is never true here and a FIFO moves on
    // only with the byte in its advance lane.
    value = static_cast<std::uint8_t>(split_read(*offset, 1, [&](unsigned index, unsigned lanes, bool whole) {
        return read_operation(index & 15u, lanes, whole);
    }));
    return true;
}

bool T720xChip::memory_write(std::uint32_t address, std::uint8_t value) {
    const auto offset = config_.memory_offset(0, address);
    if (!offset) return false;
    write_operations(*offset, 1, value);
    return true;
}

void T720xChip::write_operations(std::uint32_t offset, unsigned width, std::uint32_t value) {
    // A write counts once against the lost mailbox writes however many
    // mailbox bytes it covers, also when it straddles two mailboxes.
    std::optional<bool> lost;
    // The loss is decided at the first mailbox piece and kept for the rest. Pieces beyond the
    // outgoing mailboxes still go through: a lost 4-byte write at offset 14 drops its two bytes
    // for index 3 but not those for index 4.
    split_write(offset, width, value, [&](unsigned index, unsigned lanes, bool whole, std::uint32_t v) {
        index &= 15u;
        if (index < omb_.size()) {
            if (!lost) lost = next_mailbox_write_lost();
            if (*lost) return;
        }
        write_operation(index, lanes, whole, v);
    });
}

// The count goes up before the test, so the first write is number 1. The range check keeps write
// 4294967297 from being cut to 32 bits and taken for number 1 again.
bool T720xChip::next_mailbox_write_lost() {
    ++mailbox_writes_;
    return mailbox_writes_ <= 0xFFFFFFFFu &&
           board_.faults.lost_mailbox_writes.count(static_cast<std::uint32_t>(mailbox_writes_)) != 0;
}

void T720xChip::set_flag(unsigned bit) {
    if (board_.faults.mbef_never_sets.count(bit) == 0) mbef_ |= 1u << bit;
}

void T720xChip::clear_flag(unsigned bit) {
    if (board_.faults.mbef_never_clears.count(bit) == 0) mbef_ &= ~(1u << bit);
}

// Goes through clear_flag, so flags held by the never-clears fault survive a reset too.
void T720xChip::reset_flags() {
    for (unsigned bit = 0; bit < 32; ++bit) clear_flag(bit);
}

// Bytes outside the RAM read as FFh. The sum is made in 64 bits so that an address near the 4 GB
// end does not wrap round to the start of the RAM.
std::uint32_t T720xChip::ram_dword(std::uint32_t address) const {
    std::uint32_t v = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const std::uint64_t a = std::uint64_t{address} + k;
        const std::uint8_t b = a < ram_.size() ? ram_[a] : 0xFF;
        v |= std::uint32_t{b} << (8 * k);
    }
    return v;
}

void T720xChip::ram_write(std::uint32_t address, std::uint32_t value, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k) {
        const std::uint64_t a = std::uint64_t{address} + k;
        if (a < ram_.size()) ram_[a] = static_cast<std::uint8_t>(value >> (8 * k));
    }
}

// Repeats until a pass moves nothing, because each step can free or fill a FIFO for another. It
// ends because both counts only fall and loop-back moves data one way.
void T720xChip::run_bus_master() {
    const bool master = (config_.command() & command_bit::bus_master) != 0;
    // Shifting the stored byte back to bits 15-8 lets the bmcsr constants be used on it unchanged.
    const std::uint32_t control = std::uint32_t{bmcsr_control_} << 8;
    for (bool moved = true; moved;) {
        moved = false;
        if (loopback_) {
            while (!p2a_.empty() && !a2p_.full()) {
                a2p_.push(p2a_.pop());
                moved = true;
            }
        }
        if (master && (control & bmcsr::read_enable) && mrtcr_ > 0 && !p2a_.full()) {
            p2a_.push(ram_dword(mrar_));
            mrar_ += 4;
            // The count is in bytes but a full double word is always fetched: a count of 6 goes to
            // 2, then 0, while the address moves on by 8. The minimum keeps the count from
            // wrapping below zero.
            mrtcr_ -= std::min<std::uint32_t>(4, mrtcr_);
            moved = true;
        }
        if (master && (control & bmcsr::write_enable) && mwtcr_ > 0 && !a2p_.empty()) {
            // With a count of 6, the second double word is popped whole but only its two low bytes
            // reach memory.
            const unsigned bytes = static_cast<unsigned>(std::min<std::uint32_t>(4, mwtcr_));
            ram_write(mwar_, a2p_.pop(), bytes);
            mwar_ += 4;
            mwtcr_ -= bytes;
            moved = true;
        }
    }
}

}  // namespace machine::sim
