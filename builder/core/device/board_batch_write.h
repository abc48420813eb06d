#pragma once
// Writing one content into the nvRAM of boards and reading it back: the
// one write-and-verify of the builder. promkit's "Write to Device" is a
// batch of one board, `t720x device write` a batch of one or of a whole
// production line.
//
// Each board gets the sequence a write to one board makes: its bursts
// (NvramImageWrite), the pauses after them and after the whole write, then
// the read-back. With several boards, while one board's part is busy or in
// the pause after a burst the others run their steps: a flash page goes in
// one burst, an EEPROM byte's write in steps (the address, the byte, each
// once the part is free), and the read-backs of all boards run interleaved
// byte by byte. A pause ends by the machine's microsecond clock, so each
// part gets at least the pause it needs, and a batch takes about as long as
// its slowest board.
//
// A machine that fails (machine::MachineFailure: a right real hardware
// refuses, a link that breaks) fails the board it failed on; the other
// boards go on and every board has its outcome.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "builder/core/device/nvram_transfer.h"
#include "builder/core/image/config_image.h"
#include "builder/core/image/nvram_content.h"
#include "machine/machine.h"
#include "posix/result.h"

namespace builder::core {

// What is read back after the write and compared. Either way bytes 0-127
// are read first, as a read of the nvRAM takes them.
enum class VerifyMode {
    config,  // the configuration bytes 40h-7Fh compared, nothing more read
    full,    // every byte written read back and compared
};

struct VerifyModeRow {
    VerifyMode mode;
    std::string_view name;  // as t720x's --verify takes it
    std::string_view help;
};

// The modes, the default first. The default compares every byte written,
// as promkit does: a part that took the configuration but lost the rest of
// an expansion ROM is not a programmed board. That is deliberately more
// than the DOS version, which read back bytes 0-127 and compared 40h-7Fh
// alone, and so reported such a part as written; `config` is that check.
inline constexpr VerifyModeRow verify_modes[] = {
    {VerifyMode::full, "full", "every byte written read back and compared"},
    {VerifyMode::config, "config", "bytes 0-127 read back and 40h-7Fh compared"},
};
inline constexpr VerifyMode default_verify_mode = verify_modes[0].mode;

std::optional<VerifyMode> find_verify_mode(std::string_view name);

// How many bytes the read-back of a write of `written` bytes reads.
std::uint32_t read_back_length(std::uint32_t written, VerifyMode verify);

enum class BoardStage { writing, verifying };

struct BoardOutcome {
    PciDevice device;
    // A failure always says what went wrong and where.
    posix::Result<> result = posix::success();
    // Whether the failure is one of the configuration write itself: the
    // part stayed busy while it was written or while bytes 0-127 were read
    // back, or bytes 40h-7Fh read back other than written. promkit's result
    // message says all there is of these; a misplaced base address, another
    // byte read back wrong and a failed machine it shows with their reason.
    bool config_failure = false;
    std::uint32_t written = 0;   // bytes the successful bursts covered
    std::uint32_t verified = 0;  // bytes read back and found as written
    std::uint32_t total = 0;     // bytes the write makes in all
    // A byte read back other than written, every byte read back from
    // address 0 up to it FFh, and the first byte written not FFh: the part
    // took nothing (write-protected, not fitted, or another part than the
    // one named). write_boards says so in `result`.
    bool part_took_nothing = false;
    // Stopped on request before the board was done; `result` then says so
    // too, and `written` is what the part holds of the new content.
    bool interrupted = false;
};

// Asked between bursts, never inside one: true ends the batch there.
using StopRequested = std::function<bool()>;

// Told after every step of a board: its index in the batch, what it is
// doing, and how far it is with that (bytes done, bytes in all). A writing
// step is told after each successful burst, with interrupts on.
using BatchProgress =
    std::function<void(std::size_t board, BoardStage stage, std::uint32_t done, std::uint32_t total)>;

// Writes the content's first `length` bytes (see nvram_write_length) to
// the part `part` (an index into NvramDeviceTable) on every board, then
// reads back and compares as `verify` says. Content positions past the
// span are written as FFh. One outcome per board, in the boards' order; a
// board that fails drops out and the others go on. The bursts go in
// `order`. Once `stop` says so, every board not yet done is left as it
// stands (a burst is never cut short), given the pause its last burst
// needs, and marked interrupted. A read-back of a part that took nothing
// says so after the address and the bytes: ": the part took nothing
// (write-protected, not fitted, or not the part named)".
std::vector<BoardOutcome> write_boards(machine::Machine& m, std::span<const PciDevice> boards,
                                       std::span<const std::uint8_t> content, std::uint32_t length,
                                       std::size_t part, VerifyMode verify = default_verify_mode,
                                       const BatchProgress& progress = {}, BurstOrder order = BurstOrder::from_start,
                                       const StopRequested& stop = {});

// promkit's write of the image to one device, a batch of that one board:
// the image goes into the content at 40h, `backup` takes it, and the
// content's valid length is written and read back whole. A failure of the
// configuration write itself (see BoardOutcome) has no message of its own;
// any other says what and where. The image and the content are left as
// they were to be written, whatever the outcome: the read-back of a part
// that did not take the bytes is no part of the user's work.
posix::Result<> write_device_nvram(machine::Machine& m, const PciDevice& device, NvramContent& content,
                                   ConfigImage& image, ConfigImage& backup, std::size_t part,
                                   const WriteProgress& progress = {});

}  // namespace builder::core
