#pragma once
// Reading the nvRAM of several boards side by side: each round starts the
// read of one address on every board still going, then collects them, so
// that one board's busy time is spent on the others' reads, as a batch
// write's read-back does.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "machine/machine.h"
#include "posix/result.h"

namespace t720x {

struct BoardRead {
    builder::core::PciDevice device;
    // A failure says what went wrong and where.
    posix::Result<> result = posix::success();
    std::vector<std::uint8_t> bytes;  // read so far
    bool differs = false;             // a compared byte was not as expected
};

// The first `length` bytes of every board's nvRAM. With `expected`, each
// byte is compared with what a write of `expected` puts at its address
// (FFh past its end), and a board stops at its first difference.
std::vector<BoardRead> read_boards(machine::Machine& m, std::span<const builder::core::PciDevice> boards,
                                   std::uint32_t length,
                                   std::optional<std::span<const std::uint8_t>> expected = std::nullopt);

}  // namespace t720x
