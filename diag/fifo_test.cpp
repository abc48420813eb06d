// FIFO Test 1: the chip reads the pattern from PC memory as a bus master, in
// loop-back mode passes it from its PCI-to-add-on FIFO to its add-on-to-PCI
// FIFO, and the PCI side reads it back byte by byte.
#include <cstdint>

#include "diag/console.h"
#include "diag/diagnostics.h"
#include "diag/pci_bios.h"
#include "diag/state.h"

namespace diag {

namespace {

constexpr std::uint32_t fifo_lane_3_advance = 0x3C000000;  // INTCSR: byte lane 3 moves both FIFOs on
constexpr std::uint16_t io_memory_bus_master = 0x0007;     // command register
constexpr std::uint32_t loop_back_with_fifo_reset = 0x16000000;  // BMCSR bits 28, 26, 25
// Loop-back off with both FIFOs and the mailbox flags reset, so the chip is
// left as after a reset of its flags whatever the tests wrote.
constexpr std::uint32_t end_of_test = 0x0E000000;  // BMCSR bits 27, 26, 25
constexpr std::uint16_t transfer_bytes = 100;
constexpr std::uint16_t start_read_transfer = 0x4000;  // BMCSR bit 14
constexpr std::uint32_t fifo_empty = 1u << 5;          // BMCSR: add-on-to-PCI FIFO empty

// The pattern buffer, taken from the machine once for the whole program.
const machine::DmaBuffer& pattern_buffer() {
    machine::DmaBuffer& buffer = state.pattern_buffer;
    if (buffer.data == nullptr) buffer = hardware().dma_buffer(pattern_length);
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
    if (physical + pattern_length <= 0x100000) {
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
    const machine::DmaBuffer& buffer = pattern_buffer();
    if (buffer.data == nullptr) {
        // Without memory the chip can read there is nothing to compare;
        // the test must not pass.
        put_text("\r\nNo memory for the FIFO test pattern.\r\n");
        state.diagnostics.fifo_errors = 1;
        return;
    }
    for (std::size_t i = 0; i < pattern_length; ++i) buffer.data[i] = pattern_byte(i);
    put_text("\r\n");

    machine::Machine& hw = hardware();
    const std::uint16_t fifo = operation_port(op::fifo);
    const std::uint16_t bmcsr = operation_port(op::bmcsr);
    const std::uint16_t mrar = operation_port(op::mrar);
    hw.out32(operation_port(op::intcsr), fifo_lane_3_advance);
    write_config_word(0x04, io_memory_bus_master);
    hw.out32(bmcsr, loop_back_with_fifo_reset);

    // The chip reads whole double words, so the pattern's first byte comes
    // out at the lane its address has within its double word.
    hw.out32(mrar, buffer.physical);
    const std::uint32_t read_back = hw.in32(mrar);
    // Only the FIFO register's own four ports are read, whatever MRAR gave.
    const int lane_offset = static_cast<std::uint8_t>(buffer.physical - read_back) & 3;
    int bytes_left = 4 - lane_offset;

    hw.out16(operation_port(op::mrtcr), transfer_bytes);
    hw.out16(bmcsr, start_read_transfer);

    // The FIFO reports empty once the transfer has come through; a chip
    // that never does is read no further than the pattern goes.
    std::uint16_t port = static_cast<std::uint16_t>(fifo + lane_offset);
    for (std::size_t i = 0; i < pattern_length; ++i) {
        const std::uint8_t byte = hw.in8(port++);
        const std::uint8_t expected = buffer.data[i];
        if (byte == expected) {
            print_hex2(byte);
            put_text("   ");
            print_hex2(expected);
        } else {
            report_data_mismatch(byte, i, 4 - bytes_left);
        }
        put_text("\r\n");
        if (bytes_left > 0) --bytes_left;
        if ((hw.in32(bmcsr) & fifo_empty) != 0) break;
        if (bytes_left == 0) {
            port = fifo;
            bytes_left = 4;
        }
    }

    hw.out32(bmcsr, end_of_test);
}

}  // namespace diag
