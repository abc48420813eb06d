// Register access on a simulated board: writes of each width land on the
// lane named, the FIFO guards, and the add-on side's detection.
#include "diag/core/operation_access.h"

#include <gtest/gtest.h>

#include "diag/core/tests/sim_machines.h"

namespace diag::core::testing {
namespace {

class OperationAccess : public SimMachineTest {};

// Each row writes a different register, so an earlier write cannot show in a later row's expected
// value.
TEST_F(OperationAccess, WritesLandOnTheLaneNamedAndReadsTakeTheWholeRegister) {
    const Board board = open_board();
    ASSERT_TRUE(m);
    // The lane is a byte offset inside the 32-bit register: 0x12 at lane 3 fills bits 31 to 24 and
    // reads back as 0x12000000, and a word at lane 2 fills the upper half.
    struct Case {
        int reg;
        WriteWidth width;
        unsigned lane;
        std::uint32_t value;
        std::uint32_t reads;
    } cases[] = {
        {op::omb2, WriteWidth::byte, 3, 0x12, 0x12000000},
        {op::mwar, WriteWidth::word, 2, 0x4000, 0x40000000},
        {op::mwtcr, WriteWidth::word, 0, 0xAB4000, 0x4000},  // cut to the word
        {op::omb3, WriteWidth::dword, 0, 0x89ABCDEF, 0x89ABCDEF},
    };
    for (const Case& c : cases) {
        write_register(*m, board.port(c.reg), c.width, c.lane, c.value);
        EXPECT_EQ(read_register(*m, board.port(c.reg)), c.reads) << c.reg;
    }
}

TEST_F(OperationAccess, FifoGuardsRefuseAnEmptyReadAndAFullWrite) {
    const Board board = open_board({{"addon_ports", true}});
    ASSERT_TRUE(m);
    // At power-on both FIFOs are empty.
    EXPECT_EQ(fifo_refusal(*m, board, Side::pci, Access::read), FifoRefusal::empty);
    EXPECT_EQ(fifo_refusal(*m, board, Side::pci, Access::write), FifoRefusal::none);
    EXPECT_EQ(fifo_refusal(*m, board, Side::addon, Access::read), FifoRefusal::empty);
    // Eight double words fill the PCI-to-add-on FIFO.
    for (int i = 0; i < 8; ++i) m->out32(board.port(op::fifo), static_cast<std::uint32_t>(i));
    // The same eight writes are seen from both ends of one queue: the PCI side may write no more,
    // while the add-on side now has something to read.
    EXPECT_EQ(fifo_refusal(*m, board, Side::pci, Access::write), FifoRefusal::full);
    EXPECT_EQ(fifo_refusal(*m, board, Side::addon, Access::read), FifoRefusal::none);
}

TEST_F(OperationAccess, AddonSideIsFoundOnlyOnABoardThatMapsIt) {
    const Board mapped = open_board({{"addon_ports", true}});
    ASSERT_TRUE(m);
    EXPECT_TRUE(addon_side_present(*m, mapped));
    // After the detection OMB1 must hold the board's I/O base, so a caller cannot count on an
    // earlier mailbox value surviving it.
    EXPECT_EQ(m->in32(mapped.port(op::omb1)), mapped.io_base());

    // This replaces `m`, which destroys the first machine; `mapped` must not be used with `m` from
    // here on.
    const Board plain = open_board();
    ASSERT_TRUE(m);
    EXPECT_FALSE(addon_side_present(*m, plain));
}

TEST_F(OperationAccess, FifoAdvanceLanesGoIntoTheTopByteOfIntcsr) {
    const Board board = open_board();
    ASSERT_TRUE(m);
    // The low bits are set beforehand to show that the call keeps them and changes the top byte
    // alone, from 00h to 3Ch.
    m->out32(board.port(op::intcsr), 0x00001234);
    select_fifo_advance_lanes(*m, board);
    EXPECT_EQ(m->in32(board.port(op::intcsr)), 0x3C001234u);
}

}  // namespace
}  // namespace diag::core::testing
