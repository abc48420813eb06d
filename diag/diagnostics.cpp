#include "diag/diagnostics.h"

#include <algorithm>
#include <string_view>

#include "diag/console.h"
#include "diag/state.h"

namespace diag {

namespace {

// Closes the log however the run ends, also when "N" ends the program.
struct LogCloser {
    ~LogCloser() { state.diagnostics.log.close(); }
};

void summary_line(std::string_view test, bool failed) {
    put_text(test);
    put_text(failed ? "Failed" : "Passed");
    put_text("\r\n");
}

void show_summary() {
    const DiagnosticRun& run = state.diagnostics;
    put_text("\r\n\r\n");
    summary_line("OMB Test 1 : Testing OMB bytes and MBEF... ", run.omb_test_1_errors != 0);
    summary_line("OMB Test 2 : ", run.omb_test_2_errors != 0);
    summary_line("FIFO Test 1 : Reading FIFO on loop-back mode... ", run.fifo_errors != 0);
    // Two digits cannot show more than FFh errors; a total that wrapped
    // round to a small number would hide failures.
    const int total = run.omb_test_1_errors + run.omb_test_2_errors + run.fifo_errors;
    put_text("Total Diagnostic Errors : ");
    print_hex2(static_cast<std::uint8_t>(std::min(total, 0xFF)));
}

}  // namespace

void run_diagnostics() {
    state.diagnostics = DiagnosticRun{};
    DiagnosticRun& run = state.diagnostics;
    const LogCloser closer;
    // A log that can be neither opened nor made is told of at the first
    // error it cannot take; the run goes on without it.
    static_cast<void>(run.log.open(diagnostic_log_name));

    reset_mailbox_flags();
    omb_test_1();
    int omb_test_1_errors = 0;
    for (std::uint8_t errors : run.lane_errors) omb_test_1_errors += errors;
    run.omb_test_1_errors = static_cast<std::uint8_t>(std::min(omb_test_1_errors, 0xFF));
    omb_test_2();
    fifo_loopback_test();

    show_summary();
    wait_char();
}

}  // namespace diag
