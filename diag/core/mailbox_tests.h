#pragma once
// The two mailbox tests. OMB Test 1 writes each byte of each outgoing
// mailbox and checks that exactly that byte's flag comes up in MBEF; OMB
// Test 2 writes whole double words and checks that each mailbox's four
// flags come up together. Both run 15 passes over OMB1 to OMB4 and reset
// the mailbox flags before every write.
//
// Each check is one step that can be made on its own; the whole tests tell
// the caller of every check as it is made, so that a console can show it
// (and ask whether to go on) before the next.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "diag/core/board.h"
#include "machine/machine.h"

namespace diag::core {

inline constexpr int mailbox_passes = 15;
inline constexpr int mailbox_count = 4;

// The MBEF value a byte write to lane `lane` (0 to 3) of OMB`mailbox` (1 to
// 4) must give, and the one a double-word write must give.
constexpr std::uint32_t byte_flag(int mailbox, int lane) { return 1u << (4 * (mailbox - 1) + lane); }
constexpr std::uint32_t mailbox_flags(int mailbox) { return 0x0Fu << (4 * (mailbox - 1)); }

// Resets the mailbox flags (BMCSR bit 27) and returns MBEF as read after.
std::uint32_t reset_mailbox_flags(machine::Machine& m, const Board& board);
// Whether the flags of the outgoing and incoming mailboxes did clear.
constexpr bool mbef_cleared(std::uint32_t mbef) { return (mbef & 0xFFFF) == 0; }

struct MailboxByteCheck {
    int pass = 0;     // 0 to 14
    int mailbox = 1;  // 1 to 4
    int lane = 0;     // 0 to 3
    std::uint32_t mbef_after_reset = 0;
    std::uint8_t written = 0;
    // The mailbox read back: its lane 0 byte after a byte 0 write, the
    // whole double word after the others (of which a byte 1 write shows
    // the low word).
    std::uint32_t read_back = 0;
    std::uint32_t expected = 0;  // MBEF
    std::uint32_t mbef = 0;
    bool passed() const { return mbef == expected; }
};

// One byte of OMB Test 1: reset, write the byte (12h, 87h, 31h or 95h,
// the first, third and fourth above what MBEF read after the reset), read
// the mailbox and MBEF.
MailboxByteCheck check_mailbox_byte(machine::Machine& m, const Board& board, int pass, int mailbox, int lane);

struct OmbTest1Result {
    std::vector<MailboxByteCheck> checks;  // in the order made, 240 when run through
    std::array<unsigned, 4> lane_errors{};
    unsigned errors() const { return lane_errors[0] + lane_errors[1] + lane_errors[2] + lane_errors[3]; }
    const MailboxByteCheck* first_failure() const;
};

// All of OMB Test 1; `on_check` hears of each check when it has been made.
OmbTest1Result run_omb_test_1(machine::Machine& m, const Board& board,
                              const std::function<void(const MailboxByteCheck&)>& on_check = {});

struct MailboxWordCheck {
    int pass = 0;
    int mailbox = 1;
    std::uint32_t mbef_after_reset = 0;
    std::uint32_t written = 0;
    std::uint32_t read_back = 0;
    std::uint32_t expected = 0;  // MBEF
    std::uint32_t mbef = 0;
    bool passed() const { return mbef == expected; }
};

// One mailbox of OMB Test 2: reset, write a double word made from what
// MBEF read after the reset and BADR0, read the mailbox and MBEF.
MailboxWordCheck check_mailbox_word(machine::Machine& m, const Board& board, int pass, int mailbox);

struct OmbTest2Result {
    std::vector<MailboxWordCheck> checks;  // up to and including the first failure
    bool failed() const { return !checks.empty() && !checks.back().passed(); }
};

// All of OMB Test 2, which ends at its first failure.
OmbTest2Result run_omb_test_2(machine::Machine& m, const Board& board,
                              const std::function<void(const MailboxWordCheck&)>& on_check = {});

}  // namespace diag::core
