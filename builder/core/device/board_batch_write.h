#pragma once
// Writing one content into the nvRAM of several boards side by side, as a
// production line programs a batch: while one board's part is in the pause
// after a burst, the others get their bursts, and the read-backs of all
// boards run interleaved byte by byte. The bursts are the very ones a write
// to one board makes (NvramImageWrite); only who waits out the pauses
// differs. The pauses are counted down by the delays made here alone, never
// by the time the other boards' bursts took, so each part gets at least the
// pause it needs, and a batch takes the pauses of its slowest board plus
// the bursts of all boards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "builder/core/device/nvram_transfer.h"
#include "machine/machine.h"
#include "posix/result.h"

namespace builder::core {

// What is read back after the write and compared.
enum class VerifyMode {
    config,  // bytes 0-127 read, the configuration bytes 40h-7Fh compared
    full,    // every byte written read and compared
};

enum class BoardStage { writing, verifying };

struct BoardOutcome {
    PciDevice device;
    // A failure always says what went wrong and where.
    posix::Result<> result = posix::success();
    std::uint32_t written = 0;   // bytes the successful bursts covered
    std::uint32_t verified = 0;  // bytes read back and found as written
    std::uint32_t total = 0;     // bytes the write makes in all
    // Stopped on request before the board was done; `result` then says so
    // too, and `written` is what the part holds of the new content.
    bool interrupted = false;
};

// Asked between bursts, never inside one: true ends the batch there.
using StopRequested = std::function<bool()>;

// Told after every step of a board: its index in the batch, what it is
// doing, and how far it is with that (bytes done, bytes in all).
using BatchProgress =
    std::function<void(std::size_t board, BoardStage stage, std::uint32_t done, std::uint32_t total)>;

// Writes the content's first `length` bytes (see nvram_write_length) to
// the part `part` (an index into NvramDeviceTable) on every board, then
// reads back and compares as `verify` says. `content` must hold at least
// the 128 bytes a configuration check reads. One outcome per board, in the
// boards' order; a board that fails drops out and the others go on. Once
// `stop` says so, every board not yet done is left as it stands (a burst
// is never cut short), given the pause its last burst needs, and marked
// interrupted.
std::vector<BoardOutcome> write_boards(machine::Machine& m, std::span<const PciDevice> boards,
                                       std::span<const std::uint8_t> content, std::uint32_t length,
                                       std::size_t part, VerifyMode verify, const BatchProgress& progress = {},
                                       BurstOrder order = BurstOrder::from_start, const StopRequested& stop = {});

}  // namespace builder::core
