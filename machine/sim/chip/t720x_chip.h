#pragma once
// The T720x PCI bridge chip on a board: its configuration space (from the
// nvRAM at power-on), the 16 operation registers behind BADR0, the add-on
// side's registers on boards that map them at 300h-33Fh, 718h and 71Ch,
// the mailboxes, both FIFOs, the bus-master engine and the nvRAM interface.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "machine/sim/bus/pci_function.h"
#include "machine/sim/chip/chip_config.h"
#include "machine/sim/chip/dword_fifo.h"
#include "machine/sim/nvram/nvram_interface.h"
#include "machine/sim/pc/sim_time.h"

namespace machine::sim {

// Bits of the operation registers the chip and its tests name.
namespace bmcsr {
inline constexpr std::uint32_t p2a_full = 1u << 0;
inline constexpr std::uint32_t p2a_empty = 1u << 2;
inline constexpr std::uint32_t a2p_full = 1u << 3;
inline constexpr std::uint32_t a2p_empty = 1u << 5;
inline constexpr std::uint32_t read_count_zero = 1u << 6;
inline constexpr std::uint32_t write_enable = 1u << 10;
inline constexpr std::uint32_t read_enable = 1u << 14;
inline constexpr std::uint32_t reset_a2p = 1u << 25;
inline constexpr std::uint32_t reset_p2a = 1u << 26;
inline constexpr std::uint32_t reset_mailboxes = 1u << 27;
inline constexpr std::uint32_t loopback = 1u << 28;
}  // namespace bmcsr

namespace agcsts {
inline constexpr std::uint32_t a2p_full = 1u << 0;
inline constexpr std::uint32_t p2a_empty = 1u << 13;
}  // namespace agcsts

inline constexpr std::uint16_t addon_first_port = 0x300;
inline constexpr std::uint16_t addon_last_port = 0x33F;
inline constexpr std::uint16_t addon_write_count_port = 0x718;
inline constexpr std::uint16_t addon_read_count_port = 0x71C;

class T720xChip : public PciFunction {
public:
    // `part` may be null (no nvRAM). `ram` is the memory the chip reaches
    // as a bus master.
    T720xChip(const BoardDescription& board, std::unique_ptr<NvramPart> part, VirtualClock& clock,
              std::span<std::uint8_t> ram);

    bool io_read(std::uint16_t port, unsigned width, std::uint32_t& value) override;
    bool io_write(std::uint16_t port, unsigned width, std::uint32_t value) override;
    bool memory_read(std::uint32_t address, std::uint8_t& value) override;
    bool memory_write(std::uint32_t address, std::uint8_t value) override;
    void decoded_ports(std::vector<DecodedRange>& out) const override;
    void decoded_memory(std::vector<DecodedRange>& out) const override;

    const NvramPart* nvram() const { return nvram_.part(); }
    // True when the configuration space came from the nvRAM, false when
    // the chip fell back to its defaults.
    bool loaded_from_nvram() const { return loaded_from_nvram_; }

private:
    // An access of `width` bytes at `offset` into a block of dword
    // registers, split into one call per register with its lane mask.
    template <typename Read>
    std::uint32_t split_read(std::uint32_t offset, unsigned width, Read read_register);
    template <typename Write>
    void split_write(std::uint32_t offset, unsigned width, std::uint32_t value, Write write_register);

    // PCI side, register index 0-15.
    std::uint32_t read_operation(unsigned index, unsigned lanes, bool whole);
    void write_operation(unsigned index, unsigned lanes, bool whole, std::uint32_t value);
    // One PCI write of `width` bytes at `offset` into the operation registers.
    void write_operations(std::uint32_t offset, unsigned width, std::uint32_t value);
    // Counts a PCI write to the outgoing mailboxes; true when the chip loses it.
    bool next_mailbox_write_lost();
    std::uint32_t read_bmcsr(unsigned lanes);
    void write_bmcsr(unsigned lanes, std::uint32_t value);
    // Add-on side, register index 0-15 from 300h.
    std::uint32_t read_addon(unsigned index, unsigned lanes, bool whole);
    void write_addon(unsigned index, unsigned lanes, bool whole, std::uint32_t value);

    std::uint32_t read_fifo_to_pci(unsigned lanes, bool whole);
    unsigned p2a_advance_lane() const { return (intcsr_ >> 26) & 3u; }
    unsigned a2p_advance_lane() const { return (intcsr_ >> 28) & 3u; }

    void set_flag(unsigned bit);
    void clear_flag(unsigned bit);
    void reset_flags();
    bool report_empty(const DwordFifo& fifo) const { return fifo.empty() && !board_.faults.fifo_never_empty; }

    // Moves data while the transfers and loop-back allow.
    void run_bus_master();
    std::uint32_t ram_dword(std::uint32_t address) const;
    void ram_write(std::uint32_t address, std::uint32_t value, unsigned bytes);

    std::optional<std::uint32_t> operation_offset_io(std::uint16_t port) const { return config_.io_offset(0, port); }
    bool maps_addon(std::uint16_t port) const;

    BoardDescription board_;
    VirtualClock& clock_;
    std::span<std::uint8_t> ram_;
    NvramInterface nvram_;
    bool loaded_from_nvram_ = false;

    std::array<std::uint32_t, 4> omb_{};
    std::array<std::uint32_t, 4> imb_{};
    std::uint32_t mbef_ = 0;
    std::uint64_t mailbox_writes_ = 0;  // PCI writes to OMB1-4 since power-on
    DwordFifo p2a_;  // PCI to add-on
    DwordFifo a2p_;  // add-on to PCI
    std::uint32_t mwar_ = 0;
    std::uint32_t mwtcr_ = 0;
    std::uint32_t mrar_ = 0;
    std::uint32_t mrtcr_ = 0;
    std::uint32_t intcsr_ = 0;
    std::uint8_t bmcsr_control_ = 0;  // bits 15-8
    bool loopback_ = false;
    std::uint32_t apta_ = 0;
    std::uint32_t aptd_ = 0;
    std::uint32_t aint_ = 0;
};

// `old` with the lanes of `value` that `lanes` names put in.
constexpr std::uint32_t merge_lanes(std::uint32_t old, std::uint32_t value, unsigned lanes) {
    for (unsigned k = 0; k < 4; ++k) {
        if (lanes & (1u << k)) {
            const std::uint32_t m = 0xFFu << (8 * k);
            old = (old & ~m) | (value & m);
        }
    }
    return old;
}

}  // namespace machine::sim
