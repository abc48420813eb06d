// The T720x configuration space: loaded from nvRAM 40h-7Fh at power-on,
// or the chip's defaults when the nvRAM is blank or absent.
#include <array>
#include <fstream>
#include <vector>

#include "build_settings.h"
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

// Powers on a board whose nvRAM holds a chosen configuration image, a blank one or none, and
// checks what configuration reads, sizing and port accesses give. write_image has to run before
// open, because the chip takes its image at power-on. put32 fills the image's 32-bit registers,
// and sized turns a BAR into its size mask. The fixture's folder, with board.nvram in it, is
// shared by all machines a test opens one after the other.
class ChipConfigTest : public SimFixture {
protected:
    // A 24C02's contents with `image` at 40h, the rest blank.
    void write_image(const std::array<std::uint8_t, 64>& image) {
        std::vector<std::uint8_t> bytes(256, 0xFF);
        std::copy(image.begin(), image.end(), bytes.begin() + 0x40);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a machine opens it.
        std::ofstream(folder() / "board.nvram", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

void put32(std::array<std::uint8_t, 64>& image, std::size_t at, std::uint32_t v) {
    // Low byte first, as configuration space is laid out: BEEF1234h at 0 is stored as 34 12 EF BE,
    // which puts the vendor ID at 00h. `at` may be at most 60, since the index is unchecked.
    for (int k = 0; k < 4; ++k) image[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Leaves the BAR at all ones, so a test that wants the assigned address must read it first. A mask
// of FFFFFFC1h means 64 bytes of I/O: address bits 31 to 6 take the write, bit 0 is fixed.
std::uint32_t sized(Machine& m, std::uint8_t reg) {
    cfg_write(m, 0, board_devfn, reg, 4, 0xFFFFFFFF);
    return cfg_read(m, 0, board_devfn, reg, 4);
}

TEST_F(ChipConfigTest, BlankOrMissingNvramGivesTheChipDefaults) {
    for (const char* part : {"24C02", "none", "AT29C256"}) {
        SCOPED_TRACE(part);
        auto m = open(board_machine(part));
        ASSERT_TRUE(m);
        EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x00, 2), settings::maker_vendor_id);
        EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x02, 2), settings::default_device_id);
        EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x08, 4), 0xFF000000u);
        EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x3D, 1), 0x01u);
        EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x10, 4) & 0xFFFFu, 0xE001u);
        EXPECT_EQ(sized(*m, 0x10), 0xFFFFFFC1u);
        for (int reg : {0x14, 0x18, 0x1C, 0x20, 0x24, 0x30}) EXPECT_EQ(sized(*m, static_cast<std::uint8_t>(reg)), 0u) << reg;
        // The machine goes first, as it holds the lock and may still be finishing nvRAM work. The
        // file is then removed so that the next part starts without the contents of this one;
        // removing an absent file is no error.
        m.reset();
        std::filesystem::remove(folder() / "board.nvram");
    }
}

TEST_F(ChipConfigTest, ImageGivesIdsClassBarsAndRom) {
    std::array<std::uint8_t, 64> image{};
    put32(image, 0x00, 0xBEEF1234);                 // device BEEFh, vendor 1234h
    image[0x08] = 0x05;                             // revision
    image[0x0A] = 0x80;                             // sub-class
    image[0x0B] = 0x04;                             // base class
    image[0x0D] = 0x20;                             // latency timer
    image[0x0E] = 0x80;                             // multi-function
    put32(image, 0x10, 0x1234FFC2);                 // BADR0: memory below 1 MB
    put32(image, 0x14, 0xFFFFFF01);                 // I/O 256 bytes, 32-bit pass-through
    // Bits 31 and 30 are clear here, yet the mask expected below is FFFFF008h: they do not count
    // towards the size and still size as ones.
    put32(image, 0x18, 0x3FFFF000 | 0x8);           // memory 4 KB, prefetchable
    put32(image, 0x1C, 0x0);                        // disabled
    put32(image, 0x20, 0xC0000000);                 // memory, no size bits: 1 GB
    put32(image, 0x30, 0xFFFFC001);                 // ROM 16 KB
    image[0x3C] = 0x0A;
    image[0x3D] = 0x02;
    image[0x3E] = 0x11;
    image[0x3F] = 0x22;
    write_image(image);
    auto m = open(board_machine("24C02"));
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x00, 4), 0xBEEF1234u);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x08, 4), 0x04800005u);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x0C, 4), 0x00802000u);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x3C, 4), 0x2211020Au);
    // Read before sized overwrites the register; afterwards the address given at power-on is gone.
    const std::uint32_t badr0 = cfg_read(*m, 0, board_devfn, 0x10, 4);
    EXPECT_EQ(badr0 & 0xFu, 0x2u);
    EXPECT_GE(badr0, 0xD0000u);
    EXPECT_LT(badr0, 0xE0000u);
    EXPECT_EQ(sized(*m, 0x10), 0xFFFFFFC2u);
    EXPECT_EQ(sized(*m, 0x14), 0xFFFFFF01u);
    EXPECT_EQ(sized(*m, 0x18), 0xFFFFF008u);
    EXPECT_EQ(sized(*m, 0x1C), 0u);
    EXPECT_EQ(sized(*m, 0x20), 0xC0000000u);
    EXPECT_EQ(sized(*m, 0x30), 0xFFFFC001u);
}

TEST_F(ChipConfigTest, ReadOnlyAndWritableBits) {
    auto m = open(board_machine("24C02"));
    const std::uint32_t ids = cfg_read(*m, 0, board_devfn, 0x00, 4);
    const std::uint32_t high = cfg_read(*m, 0, board_devfn, 0x08, 4);
    const std::uint32_t misc = cfg_read(*m, 0, board_devfn, 0x0C, 4);
    const std::uint32_t tail = cfg_read(*m, 0, board_devfn, 0x3C, 4);
    for (std::uint8_t reg : {std::uint8_t{0x00}, std::uint8_t{0x08}, std::uint8_t{0x0C}, std::uint8_t{0x3C}}) cfg_write(*m, 0, board_devfn, reg, 4, 0x5A5A5A5A);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x00, 4), ids);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x08, 4), high);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x0C, 4), misc);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x3C, 4), (tail & 0xFFFFFF00u) | 0x5Au) << "only the line is writable";
    cfg_write(*m, 0, board_devfn, 0x04, 2, 0xFFFF);
    // 0147h is bits 0, 1, 2, 6 and 8: I/O decode, memory decode, bus mastering, parity error
    // response and SERR# enable. I/O decode staying on is what lets the port accesses below reach
    // the board.
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x04, 2), 0x0147u);
    // A new BADR0 moves the registers.
    cfg_write(*m, 0, board_devfn, 0x10, 4, 0xC000);
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x10, 4), 0xC001u);
    m->out32(0xC000, 0x11223344);
    EXPECT_EQ(m->in32(0xC000), 0x11223344u);
}

TEST_F(ChipConfigTest, Badr0KindAndMisplacementFaults) {
    struct Case {
        const char* extra;
        std::uint32_t low_bits;
        std::uint32_t min, max;
    } cases[] = {
        {R"(, "badr0": "memory_below_1mb")", 0x2, 0xD0000, 0xDFFC0},
        {R"(, "badr0": "memory")", 0x0, 0x100000, 0xFFFFFFFF},
        {R"(, "faults": {"badr0_misplaced": "below_a0000"})", 0x2, 0x80000, 0x80000},
        {R"(, "faults": {"badr0_misplaced": "above_1mb"})", 0x0, 0x100000, 0xFFFFFFFF},
    };
    // Each pass destroys its machine before the next opens, or the lock would refuse it. DFFC0h is
    // the highest start at which 64 bytes still end below E0000h.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        auto m = open(board_machine("24C02", c.extra));
        ASSERT_TRUE(m);
        const std::uint32_t v = cfg_read(*m, 0, board_devfn, 0x10, 4);
        EXPECT_EQ(v & 0xFu, c.low_bits);
        EXPECT_GE(v & ~0xFu, c.min);
        EXPECT_LE(v & ~0xFu, c.max);
    }
}

}  // namespace
}  // namespace machine::sim::testing
