// FIFO Test 1 on the console: each byte as the engine reads it back from the
// chip's FIFO, beside the pattern byte expected, and every mismatch with
// where that pattern byte lies in memory.
#include <cstdint>
#include <optional>

#include "diag/console.h"
#include "diag/core/fifo_loopback.h"
#include "diag/diagnostics.h"
#include "diag/state.h"

namespace diag {

namespace {

// The pattern buffer, taken from the machine once for the whole program.
const machine::DmaBuffer& pattern_buffer() {
    machine::DmaBuffer& buffer = state.pattern_buffer;
    if (buffer.data == nullptr) buffer = hardware().dma_buffer(core::pattern_length);
    return buffer;
}

// The segment and offset of pattern byte `index`. Below 1 MB, the segment is
// the paragraph the buffer starts in; an address a real-mode pointer cannot
// reach (on hardware whose bus-master memory lies above 1 MB) is shown as
// its high and low words.
struct FarAddress {
    std::uint16_t segment;
    std::uint16_t offset;
};
FarAddress far_address(std::uint32_t physical, std::size_t index) {
    if (physical + core::pattern_length <= 0x100000) {
        return {static_cast<std::uint16_t>(physical >> 4), static_cast<std::uint16_t>((physical & 0xF) + index)};
    }
    const std::uint32_t address = physical + static_cast<std::uint32_t>(index);
    return {static_cast<std::uint16_t>(address >> 16), static_cast<std::uint16_t>(address)};
}

}  // namespace

void report_data_mismatch(std::uint8_t byte_read, std::size_t index, int lane) {
    DiagnosticRun& run = state.diagnostics;
    if (run.fifo_errors < 0xFF) ++run.fifo_errors;
    const machine::DmaBuffer& buffer = state.pattern_buffer;
    const FarAddress at = far_address(buffer.physical, index);
    put_text("\r\n\r\nData mismatch!\r\n");
    put_text("FIFO byte ");
    print_hex2(static_cast<std::uint8_t>(lane));
    put_text("  : ");
    print_hex2(byte_read);
    put_text("   Memory location ");
    print_hex4(at.segment);
    put_char(':');
    print_hex4(at.offset);
    put_text("  : ");
    print_hex2(buffer.data[index]);
    put_text("   \r\n");
}

void fifo_loopback_test() {
    core::FifoLoopback test(hardware(), target_board(), pattern_buffer());
    if (!test.start()) {
        // Without memory the chip can read there is nothing to compare;
        // the test must not pass.
        put_text("\r\nNo memory for the FIFO test pattern.\r\n");
        state.diagnostics.fifo_errors = 1;
        return;
    }
    put_text("\r\n");
    while (const std::optional<core::FifoByte> byte = test.next()) {
        if (byte->matched()) {
            print_hex2(byte->read);
            put_text("   ");
            print_hex2(byte->expected);
        } else {
            report_data_mismatch(byte->read, byte->index, byte->lane);
        }
        put_text("\r\n");
    }
    test.finish();
}

}  // namespace diag
