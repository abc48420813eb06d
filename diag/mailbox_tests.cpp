// The two mailbox tests on the console: each check as the engine makes it,
// the mailbox read back and MBEF beside the value expected, and a byte error
// of OMB Test 1 stopping for the user.
#include "diag/core/mailbox_tests.h"

#include <cstdint>

#include "diag/console.h"
#include "diag/diagnostics.h"
#include "diag/state.h"

namespace diag {

namespace {

void blanks() { put_text("   "); }

bool is_answer(std::uint8_t ch) { return ch == 'y' || ch == 'Y' || ch == 'n' || ch == 'N'; }

// The engine resets the flags before each write; the console says when
// they stayed set, where the reset comes in the output.
void say_whether_cleared(std::uint32_t mbef) {
    if (!core::mbef_cleared(mbef)) put_text("MBEF register did not clear. \n\r");
}

// One line of OMB Test 1; a mailbox's four lines follow an empty one.
void show_byte_check(const core::MailboxByteCheck& check) {
    put_text(check.lane == 0 ? "\r\n\r\n" : "\r\n");
    say_whether_cleared(check.mbef_after_reset);
    // As much of the mailbox as the bytes written so far fill.
    switch (check.lane) {
        case 0: print_hex2(static_cast<std::uint8_t>(check.read_back)); break;
        case 1: print_hex4(static_cast<std::uint16_t>(check.read_back)); break;
        default: print_hex8(check.read_back); break;
    }
    blanks();
    print_hex8(check.mbef);
    if (check.lane == 0) {
        blanks();
        print_hex8(check.expected);
    }
    if (!check.passed()) report_byte_error(check.lane, check.mailbox);
}

// One mailbox of OMB Test 2: its digit, then the mailbox and MBEF.
void show_word_check(const core::MailboxWordCheck& check) {
    put_text("\r\n\r\n");
    put_char(static_cast<char>('0' + check.mailbox));
    say_whether_cleared(check.mbef_after_reset);
    print_hex8(check.read_back);
    print_hex8(check.mbef);
}

}  // namespace

std::uint32_t reset_mailbox_flags() {
    const std::uint32_t mbef = core::reset_mailbox_flags(hardware(), target_board());
    say_whether_cleared(mbef);
    return mbef;
}

void report_byte_error(int lane, int mailbox) {
    DiagnosticRun& run = state.diagnostics;
    std::uint8_t& count = run.lane_errors[static_cast<std::size_t>(lane)];
    if (count < 0xFF) ++count;

    blanks();
    put_text("Error on byte ");
    put_char(static_cast<char>('0' + lane));
    put_text(" of register OMB");
    put_char(static_cast<char>('0' + mailbox));
    put_text("\r\n");
    if (!run.log.write_empty_line() && !run.told_log_unwritable) {
        put_text("   diagnos.err cannot be written: errors are not logged.\r\n");
        run.told_log_unwritable = true;
    }
    put_text("                      Continue tests? (Y/N) ");
    std::uint8_t answer;
    do {
        answer = wait_char();
    } while (!is_answer(answer));
    if (answer == 'n' || answer == 'N') exit_program();
}

void omb_test_1() {
    clear_screen();
    core::run_omb_test_1(hardware(), target_board(), show_byte_check);
}

void omb_test_2() {
    clear_screen();
    const core::OmbTest2Result result = core::run_omb_test_2(hardware(), target_board(), show_word_check);
    if (result.failed()) state.diagnostics.omb_test_2_errors = 1;
}

}  // namespace diag
