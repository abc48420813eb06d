#pragma once
// The diagnostics run: two mailbox tests and a FIFO loop-back test with a
// bus-master read, in this order, then a summary of the errors each found.
// Mailbox byte errors are marked in the log file "diagnos.err". The tests
// themselves are diag_core's; these show what they find as it is found.
#include <cstddef>
#include <cstdint>

namespace diag {

// Returns to the main menu when the summary has been read; "N" after an
// error ends the program.
void run_diagnostics();

// Resets the mailbox flags and reads MBEF back (saying so when its low half
// did not clear); returns the value read.
std::uint32_t reset_mailbox_flags();

// Each byte of each outgoing mailbox must raise exactly its own flag.
void omb_test_1();
// A whole double word in each mailbox must raise its four flags together;
// the first failure ends the test.
void omb_test_2();
// The chip reads the pattern from PC memory and, in loop-back mode, hands it
// back through its FIFO.
void fifo_loopback_test();

// Counts, shows and logs an error on byte `lane` of mailbox OMB`mailbox`,
// then asks whether to go on.
void report_byte_error(int lane, int mailbox);
// Counts and shows a FIFO byte that is not pattern byte `index`.
void report_data_mismatch(std::uint8_t byte_read, std::size_t index, int lane);

}  // namespace diag
