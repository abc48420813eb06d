/*
 * Drives the outgoing mailboxes through the board's I/O ports and judges them by the flags in
 * MBEF. Each check keeps one order: reset the flags, write the mailbox, read it back, then read
 * MBEF, which alone decides whether the check passed. The run functions repeat these checks pass
 * by pass and mailbox by mailbox, store each in the result and hand it to the callback. Test 1
 * carries on after a failure, while Test 2 returns at once.
 */
#include "diag/core/mailbox_tests.h"

namespace diag::core {

namespace {

constexpr std::uint32_t reset_mailboxes = 0x08000000;  // BMCSR bit 27
constexpr std::uint32_t omb4_offset = 0x12151358;
// The byte each lane of OMB Test 1 writes; lane 1's is written as it is,
// the others are added to what MBEF read after the reset.
constexpr std::uint8_t lane_bytes[4] = {0x12, 0x87, 0x31, 0x95};

// Mailboxes count from 1 and registers lie 4 ports apart, so OMB3 is index op::omb1 + 2, 8 ports
// above OMB1.
std::uint16_t mailbox_port(const Board& board, int mailbox) { return board.port(op::omb1 + mailbox - 1); }

std::uint32_t read_mbef(machine::Machine& m, const Board& board) { return m.in32(board.port(op::mbef)); }

}  // namespace

std::uint32_t reset_mailbox_flags(machine::Machine& m, const Board& board) {
    // This writes all of BMCSR, with zero in every bit but 27.
    m.out32(board.port(op::bmcsr), reset_mailboxes);
    return read_mbef(m, board);
}

MailboxByteCheck check_mailbox_byte(machine::Machine& m, const Board& board, int pass, int mailbox, int lane) {
    MailboxByteCheck check;
    check.pass = pass;
    check.mailbox = mailbox;
    check.lane = lane;
    check.expected = byte_flag(mailbox, lane);
    const std::uint16_t port = mailbox_port(board, mailbox);

    check.mbef_after_reset = reset_mailbox_flags(m, board);
    const auto base = static_cast<std::uint8_t>(lane_bytes[lane]);
    // The sum wraps to a byte. If MBEF still reads 2 after the reset, lane 2 writes 31h + 2 = 33h.
    check.written = lane == 1 ? base : static_cast<std::uint8_t>(check.mbef_after_reset + base);
    // A byte write touches one lane only, so one flag is expected: OMB2 lane 2 gives bit 4 + 2,
    // 40h.
    m.out8(static_cast<std::uint16_t>(port + lane), check.written);
    check.read_back = lane == 0 ? m.in8(port) : m.in32(port);
    check.mbef = read_mbef(m, board);
    return check;
}

// The pointer leads into `checks`, so it lasts only as long as the result and its vector stay
// unchanged.
const MailboxByteCheck* OmbTest1Result::first_failure() const {
    for (const MailboxByteCheck& check : checks) {
        if (!check.passed()) return &check;
    }
    return nullptr;
}

OmbTest1Result run_omb_test_1(machine::Machine& m, const Board& board,
                              const std::function<void(const MailboxByteCheck&)>& on_check) {
    OmbTest1Result result;
    // Room for 15 * 4 * 4 = 240 checks, so the vector does not move its elements while the test
    // runs.
    result.checks.reserve(mailbox_passes * mailbox_count * 4);
    for (int pass = 0; pass < mailbox_passes; ++pass) {
        for (int mailbox = 1; mailbox <= mailbox_count; ++mailbox) {
            for (int lane = 0; lane < 4; ++lane) {
                const MailboxByteCheck& check =
                    result.checks.emplace_back(check_mailbox_byte(m, board, pass, mailbox, lane));
                if (!check.passed()) ++result.lane_errors[static_cast<std::size_t>(lane)];
                if (on_check) on_check(check);
            }
        }
    }
    return result;
}

MailboxWordCheck check_mailbox_word(machine::Machine& m, const Board& board, int pass, int mailbox) {
    MailboxWordCheck check;
    check.pass = pass;
    check.mailbox = mailbox;
    check.expected = mailbox_flags(mailbox);
    check.mbef_after_reset = reset_mailbox_flags(m, board);
    // Sums modulo 2^32, so that each mailbox gets a value of its own.
    check.written = check.mbef_after_reset;
    if (mailbox == 2 || mailbox == 3) check.written += board.badr0;
    // With MBEF at 0 after the reset and BADR0 at E001h, OMB4 gets 12151358h + E001h = 1215F359h.
    if (mailbox == 4) check.written += omb4_offset + board.badr0;
    const std::uint16_t port = mailbox_port(board, mailbox);
    m.out32(port, check.written);
    check.read_back = m.in32(port);
    check.mbef = read_mbef(m, board);
    return check;
}

OmbTest2Result run_omb_test_2(machine::Machine& m, const Board& board,
                              const std::function<void(const MailboxWordCheck&)>& on_check) {
    OmbTest2Result result;
    for (int pass = 0; pass < mailbox_passes; ++pass) {
        for (int mailbox = 1; mailbox <= mailbox_count; ++mailbox) {
            // Nothing is reserved here, so the next append may move the elements; the reference is
            // good only until then.
            const MailboxWordCheck& check = result.checks.emplace_back(check_mailbox_word(m, board, pass, mailbox));
            if (on_check) on_check(check);
            // The failing check is already stored and reported, which lets failed() look at the
            // last entry alone.
            if (!check.passed()) return result;
        }
    }
    return result;
}

}  // namespace diag::core
