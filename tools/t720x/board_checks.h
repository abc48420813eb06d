#pragma once
// The checks a test station makes of one board, each giving PASS or FAIL
// with the first difference it met (or, for a check that could not be
// made, why not): the board's identity and its base address registers
// against an image, and the two mailbox tests on the chip. The checks that
// wait on the chip (the FIFO loop-back, the nvRAM read) are run for all
// boards side by side by station_run.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/core/device/device_scan.h"
#include "builder/core/image/config_image.h"
#include "diag/core/board.h"
#include "machine/machine.h"

namespace t720x {

enum class CheckId { identity, bars, omb_test_1, omb_test_2, fifo_test_1, nvram };

// One row per check, in the order a board's checks are made: the name the
// result lines, JUnit and the man page give it, and its JSON key.
struct CheckRow {
    CheckId id;
    std::string_view name;
    std::string_view key;
};
inline constexpr std::array<CheckRow, 6> check_table = {{
    {CheckId::identity, "identity", "identity"},
    {CheckId::bars, "BARs", "bars"},
    {CheckId::omb_test_1, "OMB Test 1", "omb_test_1"},
    {CheckId::omb_test_2, "OMB Test 2", "omb_test_2"},
    {CheckId::fifo_test_1, "FIFO Test 1", "fifo_test_1"},
    {CheckId::nvram, "nvRAM", "nvram"},
}};
const CheckRow& check_row(CheckId id);

enum class Verdict { pass, fail, not_run };

struct CheckResult {
    CheckId id = CheckId::identity;
    Verdict verdict = Verdict::not_run;
    // A failure's first difference, why the check was not run, or what a
    // pass found.
    std::string detail;
    double seconds = 0;  // real time the check took
};

CheckResult passed(CheckId id, std::string detail);
CheckResult failed_check(CheckId id, std::string detail);
CheckResult not_run(CheckId id, std::string why);

// Identity: the IDs, revision and class code of the configuration space
// against the image's (when there is one), and the PCI BIOS's search by
// those IDs finding the chip at its place, as pcidiag locates it.
CheckResult check_identity(machine::Machine& m, const builder::core::PciDevice& device,
                           const builder::core::ConfigImage* image);

// BARs: base address registers 0 to 4 sized as the device listing sizes
// them, each against what the image asks (kind, size, below 1 MB,
// prefetchable); without an image, what every board must have: BADR0 of
// 64 bytes where its operation registers can be reached.
CheckResult check_bars(machine::Machine& m, const builder::core::PciDevice& device,
                       const builder::core::ConfigImage* image);

// Why the mailbox and FIFO tests cannot reach the board's operation
// registers (they do so through I/O ports, behind an I/O BADR0); empty
// when they can.
std::string register_tests_barred(const diag::core::Board& board);

CheckResult check_omb_test_1(machine::Machine& m, const diag::core::Board& board);
CheckResult check_omb_test_2(machine::Machine& m, const diag::core::Board& board);

diag::core::PciAddress address_of(const builder::core::PciDevice& device);

}  // namespace t720x
