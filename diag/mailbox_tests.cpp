// The two mailbox tests: each outgoing mailbox written byte by byte and as a
// whole, with the mailbox-full flags in MBEF checked after every write.
#include <cstdint>

#include "diag/console.h"
#include "diag/diagnostics.h"
#include "diag/state.h"

namespace diag {

namespace {

constexpr int passes = 15;
constexpr int mailboxes = 4;
constexpr std::uint32_t reset_mailboxes = 0x08000000;  // BMCSR bit 27
constexpr std::uint32_t omb4_offset = 0x12151358;

constexpr std::uint32_t byte_flag(int mailbox, int lane) { return 1u << (4 * (mailbox - 1) + lane); }
constexpr std::uint32_t mailbox_flags(int mailbox) { return 0x0Fu << (4 * (mailbox - 1)); }

std::uint16_t mailbox_port(int mailbox) { return operation_port(op::omb1 + mailbox - 1); }

std::uint32_t read_mbef() { return hardware().in32(operation_port(op::mbef)); }

void blanks() { put_text("   "); }

// Shows MBEF after the write of one byte and reports it when the byte did
// not raise exactly its own flag.
void check_byte_flag(int mailbox, int lane) {
    const std::uint32_t mbef = read_mbef();
    print_hex8(mbef);
    if (lane == 0) {
        blanks();
        print_hex8(byte_flag(mailbox, lane));
    }
    if (mbef != byte_flag(mailbox, lane)) report_byte_error(lane, mailbox);
}

void test_mailbox_bytes(int mailbox) {
    machine::Machine& hw = hardware();
    const std::uint16_t port = mailbox_port(mailbox);

    // The bytes written start from what MBEF read after its reset, which
    // is 0 in its low byte when the flags clear as they should.
    std::uint32_t m = reset_mailbox_flags();
    hw.out8(port, static_cast<std::uint8_t>(m + 0x12));
    print_hex2(hw.in8(port));
    blanks();
    check_byte_flag(mailbox, 0);

    put_text("\r\n");
    reset_mailbox_flags();
    hw.out8(static_cast<std::uint16_t>(port + 1), 0x87);
    print_hex4(static_cast<std::uint16_t>(hw.in32(port)));
    blanks();
    check_byte_flag(mailbox, 1);

    constexpr std::uint8_t high_bytes[] = {0x31, 0x95};
    for (int lane = 2; lane < 4; ++lane) {
        put_text("\r\n");
        m = reset_mailbox_flags();
        hw.out8(static_cast<std::uint16_t>(port + lane), static_cast<std::uint8_t>(m + high_bytes[lane - 2]));
        print_hex8(hw.in32(port));
        blanks();
        check_byte_flag(mailbox, lane);
    }
}

bool is_answer(std::uint8_t ch) { return ch == 'y' || ch == 'Y' || ch == 'n' || ch == 'N'; }

}  // namespace

std::uint32_t reset_mailbox_flags() {
    hardware().out32(operation_port(op::bmcsr), reset_mailboxes);
    const std::uint32_t mbef = read_mbef();
    if ((mbef & 0xFFFF) != 0) put_text("MBEF register did not clear. \n\r");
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
    for (int pass = 0; pass < passes; ++pass) {
        for (int mailbox = 1; mailbox <= mailboxes; ++mailbox) {
            put_text("\r\n\r\n");
            test_mailbox_bytes(mailbox);
        }
    }
}

void omb_test_2() {
    machine::Machine& hw = hardware();
    const std::uint32_t badr0 = state.target_chip.badr0;
    clear_screen();
    for (int pass = 0; pass < passes; ++pass) {
        for (int mailbox = 1; mailbox <= mailboxes; ++mailbox) {
            put_text("\r\n\r\n");
            put_char(static_cast<char>('0' + mailbox));
            const std::uint32_t m = reset_mailbox_flags();
            std::uint32_t value = m;
            if (mailbox == 2 || mailbox == 3) value = m + badr0;
            if (mailbox == 4) value = m + omb4_offset + badr0;
            hw.out32(mailbox_port(mailbox), value);
            print_hex8(hw.in32(mailbox_port(mailbox)));
            const std::uint32_t mbef = read_mbef();
            print_hex8(mbef);
            if (mbef != mailbox_flags(mailbox)) {
                state.diagnostics.omb_test_2_errors = 1;
                return;
            }
        }
    }
}

}  // namespace diag
