// The two mailbox tests on simulated boards: what a good board gives, and
// that a mailbox fault fails exactly the checks it touches.
#include "diag/core/mailbox_tests.h"

#include <gtest/gtest.h>

#include "diag/core/tests/sim_machines.h"

namespace diag::core::testing {
namespace {

class MailboxTests : public SimMachineTest {};

TEST_F(MailboxTests, GoodBoardRaisesEachByteFlagAndEachMailboxsFourFlags) {
    const Board board = open_board();
    ASSERT_TRUE(m);
    std::vector<MailboxByteCheck> heard;
    const OmbTest1Result one = run_omb_test_1(*m, board, [&](const MailboxByteCheck& c) { heard.push_back(c); });
    ASSERT_EQ(one.checks.size(), 240u);
    EXPECT_EQ(heard.size(), 240u);
    EXPECT_EQ(one.errors(), 0u);
    EXPECT_EQ(one.first_failure(), nullptr);
    // OMB3 of the last pass: the bytes build up 12h, 87h, 31h, 95h.
    const std::uint32_t read_backs[4] = {0x12, 0x95318712, 0x95318712, 0x95318712};
    for (int lane = 0; lane < 4; ++lane) {
        const MailboxByteCheck& c = one.checks[240 - 8 + static_cast<std::size_t>(lane)];
        EXPECT_EQ(c.pass, 14);
        EXPECT_EQ(c.mailbox, 3);
        EXPECT_EQ(c.lane, lane);
        EXPECT_EQ(c.mbef_after_reset, 0u);
        EXPECT_EQ(c.expected, 0x100u << lane);
        EXPECT_EQ(c.mbef, c.expected);
        EXPECT_EQ(c.read_back, read_backs[lane]) << lane;
    }
    EXPECT_EQ(one.checks[1].read_back & 0xFFFF, 0x8712u);

    const OmbTest2Result two = run_omb_test_2(*m, board);
    ASSERT_EQ(two.checks.size(), 60u);
    EXPECT_FALSE(two.failed());
    const MailboxWordCheck& omb4 = two.checks.back();
    EXPECT_EQ(omb4.expected, 0xF000u);
    EXPECT_EQ(omb4.written, 0x12151358u + board.badr0);
    EXPECT_EQ(omb4.read_back, omb4.written);
    EXPECT_EQ(two.checks[1].written, board.badr0);
}

TEST_F(MailboxTests, FlagThatNeverSetsFailsItsByteInEveryPassAndEndsTest2AtItsMailbox) {
    // Bit 6: byte 2 of OMB2.
    const Board board = open_board({{"faults", {{"mbef_never_sets", {6}}}}});
    ASSERT_TRUE(m);
    const OmbTest1Result one = run_omb_test_1(*m, board);
    EXPECT_EQ(one.lane_errors, (std::array<unsigned, 4>{0, 0, 15, 0}));
    for (const MailboxByteCheck& c : one.checks) {
        EXPECT_EQ(c.passed(), !(c.mailbox == 2 && c.lane == 2)) << c.pass << " " << c.mailbox << " " << c.lane;
    }
    const MailboxByteCheck* first = one.first_failure();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pass, 0);
    EXPECT_EQ(first->expected, 0x40u);
    EXPECT_EQ(first->mbef, 0u);

    const OmbTest2Result two = run_omb_test_2(*m, board);
    EXPECT_TRUE(two.failed());
    ASSERT_EQ(two.checks.size(), 2u);
    EXPECT_EQ(two.checks.back().mailbox, 2);
    EXPECT_EQ(two.checks.back().expected, 0xF0u);
    EXPECT_EQ(two.checks.back().mbef, 0xB0u);
}

TEST_F(MailboxTests, FlagThatNeverClearsShowsInTheResetAndFailsTheChecksAfterIt) {
    const Board board = open_board({{"faults", {{"mbef_never_clears", {1}}}}});
    ASSERT_TRUE(m);
    EXPECT_EQ(reset_mailbox_flags(*m, board), 0u);
    const OmbTest1Result one = run_omb_test_1(*m, board);
    // Byte 1 of OMB1 is the first to set it; every later check sees it.
    EXPECT_TRUE(one.checks[0].passed());
    EXPECT_TRUE(one.checks[1].passed());
    EXPECT_EQ(one.checks[2].mbef_after_reset, 2u);
    EXPECT_FALSE(mbef_cleared(one.checks[2].mbef_after_reset));
    EXPECT_EQ(one.errors(), 224u);  // all but OMB1 byte 1, and byte 0 in the first pass
    // Bytes written start from what the reset left.
    EXPECT_EQ(one.checks[2].written, 0x33);
    EXPECT_EQ(one.checks[4].written, 0x14);
}

}  // namespace
}  // namespace diag::core::testing
