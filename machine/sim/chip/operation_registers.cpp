// The PCI side of the chip: the 16 operation registers behind BADR0.
#include "machine/sim/chip/t720x_chip.h"

namespace machine::sim {

namespace {

// These are dword indexes, not byte offsets: the four outgoing mailboxes are 0-3 and the four
// incoming ones 4-7. Only the first of each group has a name because the code below tests ranges.
enum Operation : unsigned {
    omb1 = 0, imb1 = 4, fifo = 8, mwar = 9, mwtcr = 10, mrar = 11, mrtcr = 12, mbef = 13, intcsr = 14, bmcsr_reg = 15
};

}  // namespace

// The byte position is taken before the read, because an advancing read moves the count on. With 2
// double words popped, lanes 0-3 are bytes 8-11, and a fault on byte 9 inverts lane 1 only.
std::uint32_t T720xChip::read_fifo_to_pci(unsigned lanes, bool whole) {
    const std::uint32_t position = a2p_.popped() * 4;
    // A narrow access moves the FIFO on only if it touches the lane chosen by INTCSR bits 29-28,
    // so a double word can be read in pieces.
    const bool advance = whole || (lanes & (1u << a2p_advance_lane()));
    std::uint32_t v = a2p_.read(advance);
    for (unsigned k = 0; k < 4; ++k) {
        if ((lanes & (1u << k)) && board_.faults.corrupt_fifo_bytes.count(position + k) != 0) v ^= 0xFFu << (8 * k);
    }
    return v;
}

std::uint32_t T720xChip::read_operation(unsigned index, unsigned lanes, bool whole) {
    if (index < imb1) return omb_[index];
    if (index < fifo) {
        const unsigned n = index - imb1;
        // Only the flags of the bytes read are cleared. Incoming flags fill the upper half of
        // MBEF: index 6, lane 3 gives bit 16 + 8 + 3 = 27.
        for (unsigned k = 0; k < 4; ++k) {
            if (lanes & (1u << k)) clear_flag(16 + 4 * n + k);
        }
        return imb_[n];
    }
    switch (index) {
    case fifo: return read_fifo_to_pci(lanes, whole);
    case mwar: return mwar_;
    case mwtcr: return mwtcr_;
    case mrar: return mrar_;
    case mrtcr: return mrtcr_;
    case mbef: return mbef_;
    case intcsr: return intcsr_;
    default: return read_bmcsr(lanes);
    }
}

void T720xChip::write_operation(unsigned index, unsigned lanes, bool whole, std::uint32_t value) {
    if (index < imb1) {
        omb_[index] = merge_lanes(omb_[index], value, lanes);
        // Outgoing flags fill the lower half of MBEF: index 2, lane 1 sets bit 9.
        for (unsigned k = 0; k < 4; ++k) {
            if (lanes & (1u << k)) set_flag(4 * index + k);
        }
        return;
    }
    switch (index) {
    case fifo: p2a_.write_lanes(value, lanes, whole || (lanes & (1u << p2a_advance_lane()))); break;
    case mwar: mwar_ = merge_lanes(mwar_, value, lanes); break;
    case mwtcr: mwtcr_ = merge_lanes(mwtcr_, value, lanes); break;
    // The chip reads memory by double words, so it keeps the address aligned.
    case mrar: mrar_ = merge_lanes(mrar_, value, lanes) & ~3u; break;
    case mrtcr: mrtcr_ = merge_lanes(mrtcr_, value, lanes); break;
    case intcsr: intcsr_ = merge_lanes(intcsr_, value, lanes); break;
    case bmcsr_reg: write_bmcsr(lanes, value); break;
    default: break;  // the incoming mailboxes and MBEF are read-only here
    }
}

std::uint32_t T720xChip::read_bmcsr(unsigned lanes) {
    const std::uint64_t now = clock_.now();
    std::uint32_t v = std::uint32_t{bmcsr_control_} << 8;
    if (p2a_.full()) v |= bmcsr::p2a_full;
    if (report_empty(p2a_)) v |= bmcsr::p2a_empty;
    if (a2p_.full()) v |= bmcsr::a2p_full;
    if (report_empty(a2p_)) v |= bmcsr::a2p_empty;
    if (mrtcr_ == 0) v |= bmcsr::read_count_zero;
    // The nvRAM data is fetched only when the access covers byte 2; otherwise that byte stays 0,
    // and split_read masks it off.
    if (lanes & 0x4u) v |= std::uint32_t{nvram_.read_data(now)} << 16;
    if (nvram_.busy(now)) v |= 0x80000000u;
    if (loopback_) v |= bmcsr::loopback;
    return v;
}

void T720xChip::write_bmcsr(unsigned lanes, std::uint32_t value) {
    const std::uint64_t now = clock_.now();
    if (lanes & 0x2u) bmcsr_control_ = static_cast<std::uint8_t>(value >> 8);
    if (lanes & 0x4u) nvram_.write_data(static_cast<std::uint8_t>(value >> 16), now);
    // The reset bits act at once and are not stored. Loop-back is a level: any write to this byte
    // with bit 28 clear switches it off.
    if (lanes & 0x8u) {
        if (value & bmcsr::reset_a2p) a2p_.reset();
        if (value & bmcsr::reset_p2a) p2a_.reset();
        if (value & bmcsr::reset_mailboxes) reset_flags();
        loopback_ = (value & bmcsr::loopback) != 0;
        nvram_.write_control(static_cast<std::uint8_t>(value >> 24), now);
    }
}

}  // namespace machine::sim
