// The add-on side of the chip, as a board that maps it shows it at I/O
// 300h-33Fh: the mailboxes seen from the other end, the add-on FIFO port,
// the shared bus-master address registers and the add-on status.
#include "machine/sim/chip/t720x_chip.h"

namespace machine::sim {

namespace {

enum Addon : unsigned {
    aimb1 = 0, aomb1 = 4, afifo = 8, amwar = 9, apta = 10, aptd = 11, amrar = 12, ambef = 13, aint = 14, agcsts_reg = 15
};

}  // namespace

std::uint32_t T720xChip::read_addon(unsigned index, unsigned lanes, bool whole) {
    if (index < aomb1) {
        for (unsigned k = 0; k < 4; ++k) {
            if (lanes & (1u << k)) clear_flag(4 * index + k);
        }
        return omb_[index];
    }
    if (index < afifo) return imb_[index - aomb1];
    switch (index) {
    case afifo: return p2a_.read(whole || (lanes & (1u << p2a_advance_lane())));
    case amwar: return mwar_;
    case apta: return apta_;
    case aptd: return aptd_;
    case amrar: return mrar_;
    case ambef: return mbef_;
    case aint: return aint_;
    default: {
        std::uint32_t v = 0;
        if (a2p_.full()) v |= agcsts::a2p_full;
        if (report_empty(p2a_)) v |= agcsts::p2a_empty;
        return v;
    }
    }
}

void T720xChip::write_addon(unsigned index, unsigned lanes, bool whole, std::uint32_t value) {
    if (index >= aomb1 && index < afifo) {
        const unsigned n = index - aomb1;
        imb_[n] = merge_lanes(imb_[n], value, lanes);
        for (unsigned k = 0; k < 4; ++k) {
            if (lanes & (1u << k)) set_flag(16 + 4 * n + k);
        }
        return;
    }
    switch (index) {
    case afifo: a2p_.write_lanes(value, lanes, whole || (lanes & (1u << a2p_advance_lane()))); break;
    case amwar: mwar_ = merge_lanes(mwar_, value, lanes); break;
    case apta: apta_ = merge_lanes(apta_, value, lanes); break;
    case aptd: aptd_ = merge_lanes(aptd_, value, lanes); break;
    case amrar: mrar_ = merge_lanes(mrar_, value, lanes) & ~3u; break;
    case aint: aint_ = merge_lanes(aint_, value, lanes); break;
    default: break;  // AIMB, AMBEF and AGCSTS are read-only
    }
}

}  // namespace machine::sim
