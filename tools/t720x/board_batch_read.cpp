/*
 * Reads the nvRAM of several boards side by side, optionally comparing it with what a write of a
 * file would leave there. For each address a read is started on every board still going before any
 * byte is collected, so the boards work at the same time instead of one after another. The result,
 * registers and going flag of a board share its index in `boards`. A board that fails or differs
 * drops out with its own result while the others read on.
 */
#include "tools/t720x/board_batch_read.h"

#include <cstdio>
#include <string>

#include "builder/core/device/nvram_transfer.h"

namespace t720x {

using namespace builder::core;

namespace {

// The bytes are cast because %X expects an unsigned int.
std::string difference(std::uint32_t address, std::uint8_t held, std::uint8_t expected) {
    char text[80];
    std::snprintf(text, sizeof text, "holds %02Xh at address %04Xh where a write of the file puts %02Xh",
                  static_cast<unsigned>(held), static_cast<unsigned>(address), static_cast<unsigned>(expected));
    return text;
}

}  // namespace

// Gives one entry for each board, in the order of `boards`, even for a board whose registers were
// not found. Addresses are handed on as 16 bits, so `length` may be at most 10000h. A length of 0
// only locates the registers.
std::vector<BoardRead> read_boards(machine::Machine& m, std::span<const PciDevice> boards, std::uint32_t length,
                                   std::optional<std::span<const std::uint8_t>> expected) {
    std::vector<BoardRead> reads;
    std::vector<OperationRegisters> regs(boards.size());
    std::vector<bool> going(boards.size(), false);
    for (std::size_t i = 0; i < boards.size(); ++i) {
        reads.emplace_back();
        reads[i].device = boards[i];
        reads[i].bytes.reserve(length);
        try {
            auto located = locate_operation_registers(read_base_address0(m, boards[i]));
            if (located) {
                regs[i] = *located;
                going[i] = true;
            } else {
                reads[i].result = posix::failure(located.error());
            }
        } catch (const machine::MachineFailure& failure) {
            reads[i].result = posix::failure(failure.what());
        }
    }
    for (std::uint32_t address = 0; address < length; ++address) {
        for (std::size_t i = 0; i < boards.size(); ++i) {
            if (!going[i]) continue;
            try {
                // False means the nvRAM was still busy; the board leaves here, so the collecting
                // loop below does not wait for a read that never began.
                if (!start_nvram_read(m, regs[i], static_cast<std::uint16_t>(address))) {
                    reads[i].result = posix::failure(nvram_busy_on_read_back(address));
                    going[i] = false;
                }
            } catch (const machine::MachineFailure& failure) {
                // A machine failing on one board (a right refused on real
                // hardware) is that board's failure alone.
                reads[i].result = posix::failure(failure.what());
                going[i] = false;
            }
        }
        for (std::size_t i = 0; i < boards.size(); ++i) {
            if (!going[i]) continue;
            std::optional<std::uint8_t> byte;
            try {
                byte = collect_nvram_read(m, regs[i]);
            } catch (const machine::MachineFailure& failure) {
                reads[i].result = posix::failure(failure.what());
                going[i] = false;
                continue;
            }
            if (!byte) {
                reads[i].result = posix::failure(nvram_busy_on_read_back(address));
                going[i] = false;
                continue;
            }
            // Stored before it is compared, so a board that differs keeps the differing byte as
            // its last: a difference at 0010h leaves 17 bytes.
            reads[i].bytes.push_back(*byte);
            if (expected) {
                // Compared with what a write would put at this address, not with the file's byte
                // directly.
                const std::uint8_t want = nvram_written_byte(*expected, address);
                if (*byte != want) {
                    reads[i].result = posix::failure(difference(address, *byte, want));
                    // Set only here, which tells a board that was read but holds something else
                    // from one that could not be read.
                    reads[i].differs = true;
                    going[i] = false;
                }
            }
        }
    }
    return reads;
}

}  // namespace t720x
