#include "diag/core/fifo_loopback.h"

#include "diag/core/pci_bios.h"

namespace diag::core {

namespace {

constexpr std::uint32_t fifo_lane_3_advance = 0x3C000000;        // INTCSR: byte lane 3 moves both FIFOs on
constexpr std::uint16_t io_memory_bus_master = 0x0007;           // command register
constexpr std::uint32_t loop_back_with_fifo_reset = 0x16000000;  // BMCSR bits 28, 26, 25
// Loop-back off with both FIFOs and the mailbox flags reset, so the chip is
// left as after a reset of its flags whatever the tests wrote.
constexpr std::uint32_t end_of_test = 0x0E000000;      // BMCSR bits 27, 26, 25
constexpr std::uint16_t start_read_transfer = 0x4000;  // BMCSR bit 14
constexpr std::uint32_t fifo_empty = 1u << 5;          // BMCSR: add-on-to-PCI FIFO empty

}  // namespace

const FifoByte* FifoResult::first_mismatch() const {
    for (const FifoByte& byte : bytes) {
        if (!byte.matched()) return &byte;
    }
    return nullptr;
}

FifoLoopback::FifoLoopback(machine::Machine& m, const Board& board, const machine::DmaBuffer& buffer)
    : m_(m), board_(board), buffer_(buffer) {}

bool FifoLoopback::start() {
    result_ = FifoResult{};
    if (buffer_.data == nullptr || buffer_.size < pattern_length) {
        result_.no_buffer = true;
        done_ = true;
        return false;
    }
    for (std::size_t i = 0; i < pattern_length; ++i) buffer_.data[i] = pattern_byte(i);

    const std::uint16_t bmcsr = board_.port(op::bmcsr);
    const std::uint16_t mrar = board_.port(op::mrar);
    m_.out32(board_.port(op::intcsr), fifo_lane_3_advance);
    write_config_word(m_, board_.address, command_register, io_memory_bus_master);
    m_.out32(bmcsr, loop_back_with_fifo_reset);

    // The chip reads whole double words, so the pattern's first byte comes
    // out at the lane its address has within its double word.
    m_.out32(mrar, buffer_.physical);
    const std::uint32_t read_back = m_.in32(mrar);
    // Only the FIFO register's own four ports are read, whatever MRAR gave.
    result_.lane_offset = static_cast<std::uint8_t>(buffer_.physical - read_back) & 3;
    bytes_left_ = 4 - result_.lane_offset;
    port_ = static_cast<std::uint16_t>(board_.port(op::fifo) + result_.lane_offset);

    m_.out16(board_.port(op::mrtcr), fifo_transfer_bytes);
    m_.out16(bmcsr, start_read_transfer);
    done_ = false;
    return true;
}

std::optional<FifoByte> FifoLoopback::next() {
    // The FIFO reports empty once the transfer has come through; a chip
    // that never does is read no further than the pattern goes.
    const std::size_t index = result_.bytes.size();
    if (done_ || index >= pattern_length) {
        done_ = true;
        return std::nullopt;
    }
    FifoByte byte;
    byte.index = index;
    byte.lane = 4 - bytes_left_;
    byte.read = m_.in8(port_++);
    byte.expected = buffer_.data[index];
    result_.bytes.push_back(byte);
    if (!byte.matched()) ++result_.mismatches;

    if (bytes_left_ > 0) --bytes_left_;
    if ((m_.in32(board_.port(op::bmcsr)) & fifo_empty) != 0) {
        result_.emptied = true;
        done_ = true;
    } else if (bytes_left_ == 0) {
        port_ = board_.port(op::fifo);
        bytes_left_ = 4;
    }
    if (result_.bytes.size() >= pattern_length) done_ = true;
    return byte;
}

void FifoLoopback::finish() {
    if (result_.no_buffer) return;
    m_.out32(board_.port(op::bmcsr), end_of_test);
}

FifoResult run_fifo_loopback_test(machine::Machine& m, const Board& board, const machine::DmaBuffer& buffer) {
    FifoLoopback test(m, board, buffer);
    if (test.start()) {
        while (test.next()) {
        }
        test.finish();
    }
    return test.result();
}

}  // namespace diag::core
