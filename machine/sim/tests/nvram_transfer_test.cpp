// The nvRAM behind the chip's data and control bytes: the parts' commands,
// persistence, and their timing rules. The programs' own transfers are
// tested with the programs.
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

// Byte access to the operation registers, in I/O or in memory space.
struct OperationRegisters {
    // A reference, so the registers must not be used after the machine is reset.
    Machine& m;
    std::uint32_t base;
    bool memory = false;

    std::uint8_t read(std::uint32_t offset) const {
        // I/O ports are 16 bits wide, while a memory address needs all 32.
        return memory ? m.peek8(base + offset) : m.in8(static_cast<std::uint16_t>(base + offset));
    }
    void write(std::uint32_t offset, std::uint8_t value) const {
        if (memory) m.poke8(base + offset, value);
        else m.out8(static_cast<std::uint16_t>(base + offset), value);
    }
};

constexpr std::uint32_t nvram_data = 0x3E;
// Read, bit 7 is the busy bit. Written, it takes the commands used below: 80h and A0h choose the
// low and high address byte, C0h starts a write and E0h a read.
constexpr std::uint32_t nvram_control = 0x3F;

// Polls the busy bit for at most two seconds of the clock.
bool wait_nvram_ready(const OperationRegisters& regs) {
    const std::uint32_t start = regs.m.clock_seconds();
    for (;;) {
        if (!(regs.read(nvram_control) & 0x80)) return true;
        // The clock shows whole seconds, so the wait lasts until it is two ahead. Starting at 10.9
        // s, it gives up at 12.0 s, after 1.1 s; a limit of one second ahead could end it after a
        // tenth.
        if (regs.m.clock_seconds() > start + 1) return false;
    }
}

// The data byte serves for both halves, so each select must come just before its value: for 1234h,
// 34h follows 80h and 12h follows A0h. There is no wait here; the chip must be ready already.
void set_nvram_address(const OperationRegisters& regs, std::uint16_t address) {
    regs.write(nvram_control, 0x80);
    regs.write(nvram_data, static_cast<std::uint8_t>(address));
    regs.write(nvram_control, 0xA0);
    regs.write(nvram_data, static_cast<std::uint8_t>(address >> 8));
}

// The first wait is for an earlier transfer, the second for the read that E0h starts. True means
// that the chip finished, not that the part answered: a busy or absent part gives FFh. On a
// timeout before the data byte is read, value keeps what it had.
bool read_nvram_byte(const OperationRegisters& regs, std::uint16_t address, std::uint8_t& value) {
    if (!wait_nvram_ready(regs)) return false;
    set_nvram_address(regs, address);
    regs.write(nvram_control, 0xE0);
    if (!wait_nvram_ready(regs)) return false;
    value = regs.read(nvram_data);
    return true;
}

bool read_nvram(const OperationRegisters& regs, std::uint32_t count, std::vector<std::uint8_t>& out) {
    // Zeros first, so after a timeout the bytes not reached are 0. The counter has 32 bits because
    // a count of 65536 would not fit in the 16 of an address.
    out.assign(count, 0);
    for (std::uint32_t a = 0; a < count; ++a) {
        if (!read_nvram_byte(regs, static_cast<std::uint16_t>(a), out[a])) return false;
    }
    return true;
}

// Expects the chip ready, as the wait at the end of the call before leaves it. It returns when the
// chip is ready again, which is earlier than the part's own write cycle ends; the caller must add
// that delay.
bool write_nvram_byte(const OperationRegisters& regs, std::uint16_t address, std::uint8_t value) {
    set_nvram_address(regs, address);
    regs.write(nvram_data, value);
    regs.write(nvram_control, 0xC0);
    return wait_nvram_ready(regs);
}

// Bytes from address 0 as each kind of part takes them: an EEPROM byte by
// byte, each followed by its write cycle; a flash part a page at a time,
// its loads close together (interrupts off), then its programming time.
bool write_nvram(const OperationRegisters& regs, const std::vector<std::uint8_t>& bytes, std::uint32_t page,
                 bool eeprom) {
    // The number of bytes must be a multiple of page, or the inner loop reads past the end of the
    // vector. The callers pass 128 bytes with pages of 1, 64 or 128.
    for (std::uint32_t a = 0; a < bytes.size(); a += page) {
        regs.m.disable_interrupts();
        bool ok = true;
        for (std::uint32_t i = 0; ok && i < page; ++i) {
            ok = write_nvram_byte(regs, static_cast<std::uint16_t>(a + i), bytes[a + i]);
        }
        // Before the check of ok, so interrupts are on again after a timeout too.
        regs.m.enable_interrupts();
        if (!ok) return false;
        // An EEPROM's cycle is over after 5 ms. A flash part waits out its load window of 150 us
        // and then programs for 10 ms, so 11 ms cover both.
        regs.m.delay_ms(eeprom ? 5 : 11);
    }
    return true;
}

class NvramTest : public SimFixture {
protected:
    // Reads the file itself and not the simulated chip, so it shows what would outlast the
    // machine. A missing file gives an empty vector.
    std::vector<std::uint8_t> file_bytes() const {
        std::ifstream in(folder() / "board.nvram", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    // The i >> 3 term makes pages differ: 128 bytes on, 7 * i adds 128 and the shift 16, so the
    // value moves by 144. A page stored at the wrong address is then noticed. n must be above 50h
    // for the fixed bytes below.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + 7 * i + (i >> 3));
    // A configuration image at 40h with IDs of its own.
    v[0x40] = 0x34;
    // Low bytes come first: 34h 12h is the vendor ID 1234h, and the seed with ABh gives the device
    // ID, so each seed makes a board that can be told apart.
    v[0x41] = 0x12;
    v[0x42] = static_cast<std::uint8_t>(seed);
    v[0x43] = 0xAB;
    v[0x50] = 0xC1;  // BADR0 I/O
    return v;
}

TEST_F(NvramTest, WrittenBytesReadBackPersistAndBecomeTheConfigurationAtPowerOn) {
    struct Case {
        const char* part;
        std::uint32_t size, page;
        bool eeprom;
    } cases[] = {{"24C02", 256, 1, true}, {"AT29C512", 65536, 128, false}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // The file of the part before has another size and would be refused.
        std::filesystem::remove(folder() / "board.nvram");
        auto m = open(board_machine(c.part));
        ASSERT_TRUE(m);
        const OperationRegisters regs{*m, operation_base(*m)};
        const auto bytes = pattern(128, ++seed);
        ASSERT_TRUE(write_nvram(regs, bytes, c.page, c.eeprom));
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(read_nvram(regs, 128, back));
        EXPECT_EQ(back, bytes);
        // Closes the machine, so that the file is read, and opened again, after its owner is gone.
        // regs refers to it and is not used from here on.
        m.reset();

        const auto file = file_bytes();
        ASSERT_EQ(file.size(), c.size);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin()));
        // Just 128 bytes were written. Byte 200 lies beyond them, in the flash part's second page,
        // and must still be blank.
        EXPECT_EQ(file[200], 0xFF);

        auto again = reopen();
        // With seed 2, the first case, this is AB021234h: the IDs come from the image written
        // before, not from a default.
        EXPECT_EQ(cfg_read(*again, 0, board_devfn, 0x00, 4), 0xAB001234u | std::uint32_t{seed} << 16);
        const OperationRegisters regs2{*again, operation_base(*again)};
        ASSERT_TRUE(read_nvram(regs2, 128, back));
        EXPECT_EQ(back, bytes);
    }
}

TEST_F(NvramTest, EepromWriteInsideTheInternalWriteCycleIsLost) {
    auto m = open(board_machine("24C02"));
    const OperationRegisters regs{*m, operation_base(*m)};
    auto write_now = [&](std::uint16_t address, std::uint8_t value) {
        ASSERT_TRUE(write_nvram_byte(regs, address, value));
    };
    write_now(0x10, 0x11);
    // The call still succeeds, as the chip gets ready; the loss shows only in the read of 11h
    // below.
    write_now(0x11, 0x22);  // the part is still in its write cycle
    m->delay_ms(5);
    write_now(0x12, 0x33);
    m->delay_ms(5);
    std::uint8_t v = 0;
    ASSERT_TRUE(read_nvram_byte(regs, 0x10, v));
    EXPECT_EQ(v, 0x11);
    ASSERT_TRUE(read_nvram_byte(regs, 0x11, v));
    EXPECT_EQ(v, 0xFF);
    ASSERT_TRUE(read_nvram_byte(regs, 0x12, v));
    EXPECT_EQ(v, 0x33);
    // A read inside the write cycle finds nobody answering.
    write_now(0x13, 0x44);
    // The transfer completes, but FFh is what comes back until the cycle is over; the same address
    // gives 44h 5 ms later.
    ASSERT_TRUE(read_nvram_byte(regs, 0x13, v));
    EXPECT_EQ(v, 0xFF);
    m->delay_ms(5);
    ASSERT_TRUE(read_nvram_byte(regs, 0x13, v));
    EXPECT_EQ(v, 0x44);
}

TEST_F(NvramTest, FlashPageWithLoadsTooFarApartIsProgrammedShort) {
    auto m = open(board_machine("AT29C256"));
    const OperationRegisters regs{*m, operation_base(*m)};
    std::vector<std::uint8_t> page(64);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i);
    m->disable_interrupts();
    // Addresses 64 to 127 are the second page of this part. The pause before load 20 closes the
    // window, so the part programs with bytes 0 to 19; the 44 loads after it come too late, and
    // their places end as FFh.
    for (std::uint16_t i = 0; i < 64; ++i) {
        if (i == 20) m->delay_ms(1);  // far more than 150 us between loads 19 and 20
        set_nvram_address(regs, 64 + i);
        regs.write(nvram_data, page[i]);
        regs.write(nvram_control, 0xC0);
        ASSERT_TRUE(wait_nvram_ready(regs));
    }
    m->enable_interrupts();
    m->delay_ms(50);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(read_nvram(regs, 128, back));
    for (std::size_t i = 0; i < 64; ++i) {
        // The values loaded are below 64, so FFh cannot be one of them.
        EXPECT_EQ(back[64 + i], i < 20 ? page[i] : 0xFF) << i;
        EXPECT_EQ(back[i], 0xFF) << "the page before is untouched";
    }
}

TEST_F(NvramTest, TimerInterruptInsideAFlashBurstSpoilsThePageUnlessInterruptsAreOff) {
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable);
        std::filesystem::remove(folder() / "board.nvram");
        auto m = open(board_machine("AT29C512"));
        const OperationRegisters regs{*m, operation_base(*m)};
        const auto bytes = pattern(128 * 8, 5);
        // Eight pages take long enough that a timer tick falls inside one.
        m->delay_ms(54);
        for (std::uint32_t page = 0; page < 8; ++page) {
            // Off for one page at a time: ticks can still come between pages, where they do no
            // harm.
            if (disable) m->disable_interrupts();
            for (std::uint32_t i = 0; i < 128; ++i) {
                const auto a = static_cast<std::uint16_t>(page * 128 + i);
                set_nvram_address(regs, a);
                regs.write(nvram_data, bytes[a]);
                regs.write(nvram_control, 0xC0);
                ASSERT_TRUE(wait_nvram_ready(regs));
            }
            if (disable) m->enable_interrupts();
            m->delay_ms(11);
        }
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(read_nvram(regs, static_cast<std::uint32_t>(bytes.size()), back));
        // Fails both ways: if a page is spoilt with interrupts off, or if no tick hits a page with
        // them on, which would leave the first run proving nothing.
        EXPECT_EQ(back == bytes, disable);
    }
}

TEST_F(NvramTest, FlashReadsToggleWhileProgrammingAndLoadsAreIgnored) {
    auto m = open(board_machine("AT29C256"));
    const OperationRegisters regs{*m, operation_base(*m)};
    set_nvram_address(regs, 0);
    regs.write(nvram_data, 0x12);
    regs.write(nvram_control, 0xC0);
    ASSERT_TRUE(wait_nvram_ready(regs));
    m->delay_ms(1);  // window over: programming for 10 ms
    std::uint8_t a = 0, b = 0;
    // Two reads in a row are needed, as the toggling shows only in the difference between them.
    // 12h has bit 7 clear, so its complement reads as set.
    ASSERT_TRUE(read_nvram_byte(regs, 0, a));
    ASSERT_TRUE(read_nvram_byte(regs, 0, b));
    EXPECT_EQ(a ^ b, 0x40) << "bit 6 toggles";
    EXPECT_EQ(a & 0x80, 0x80) << "bit 7 the complement of the byte loaded";
    set_nvram_address(regs, 1);
    regs.write(nvram_data, 0x34);
    regs.write(nvram_control, 0xC0);
    ASSERT_TRUE(wait_nvram_ready(regs));
    // Longer than the 10 ms of programming, so the reads below see the stored bytes and no longer
    // the status.
    m->delay_ms(20);
    ASSERT_TRUE(read_nvram_byte(regs, 0, a));
    ASSERT_TRUE(read_nvram_byte(regs, 1, b));
    EXPECT_EQ(a, 0x12);
    EXPECT_EQ(b, 0xFF);
}

TEST_F(NvramTest, StuckBusyIsGivenUpAfterOneToTwoSecondsOfVirtualTime) {
    auto m = open(board_machine("24C02", R"(, "faults": {"nvram_stuck_busy": true})"));
    const OperationRegisters regs{*m, operation_base(*m)};
    std::uint8_t v = 0;
    const std::uint32_t start = m->clock_seconds();
    m->disable_interrupts();  // the battery clock runs on regardless
    // Ends in the first wait, before an address is sent.
    EXPECT_FALSE(read_nvram_byte(regs, 0, v));
    m->enable_interrupts();
    EXPECT_GE(m->clock_seconds() - start, 2u);
    // The wait itself ends two seconds on; the third allows for the clock turning over around the
    // call.
    EXPECT_LE(m->clock_seconds() - start, 3u);
}

TEST_F(NvramTest, WriteProtectedPartIgnoresWrites) {
    for (const char* part : {"24C01", "AT29C256"}) {
        SCOPED_TRACE(part);
        std::filesystem::remove(folder() / "board.nvram");
        auto m = open(board_machine(part, R"(, "faults": {"nvram_write_protected": true})"));
        const OperationRegisters regs{*m, operation_base(*m)};
        const bool eeprom = part[0] == '2';
        // The write reports success, since the chip takes each byte; just reading back shows that
        // the part kept none.
        ASSERT_TRUE(write_nvram(regs, pattern(128, 9), eeprom ? 1 : 64, eeprom));
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(read_nvram(regs, 128, back));
        EXPECT_EQ(back, std::vector<std::uint8_t>(128, 0xFF));
    }
}

TEST_F(NvramTest, AddressesWrapAtThePartSizeAndANoPartBoardReadsFF) {
    auto m = open(board_machine("24C01"));
    const OperationRegisters regs{*m, operation_base(*m)};
    // The 24C01 has 128 bytes, so 85h, which is 133, lands on 133 - 128 = 5.
    ASSERT_TRUE(write_nvram_byte(regs, 0x85, 0x5C));
    m->delay_ms(5);
    std::uint8_t v = 0;
    ASSERT_TRUE(read_nvram_byte(regs, 0x05, v));
    EXPECT_EQ(v, 0x5C);
    EXPECT_EQ(file_bytes().size(), 128u);
    // The first machine must let go of the folder before another is opened in it.
    m.reset();
    auto none = open(board_machine("none"));
    const OperationRegisters none_regs{*none, operation_base(*none)};
    ASSERT_TRUE(read_nvram_byte(none_regs, 0x05, v));
    EXPECT_EQ(v, 0xFF);
}

TEST_F(NvramTest, TransferThroughMemorySpaceRegisters) {
    auto m = open(board_machine("24C02", R"(, "badr0": "memory_below_1mb")"));
    // The low four bits of a memory base address register are flags and not part of the address.
    const std::uint32_t base = cfg_read(*m, 0, board_devfn, 0x10, 4) & ~0xFu;
    const OperationRegisters regs{*m, base, true};
    const auto bytes = pattern(128, 3);
    ASSERT_TRUE(write_nvram(regs, bytes, 1, true));
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(read_nvram(regs, 128, back));
    EXPECT_EQ(back, bytes);
}

TEST_F(NvramTest, FilesOfTheWrongLengthAreRefusedAndMissingOnesMadeBlank) {
    {
        std::ofstream(folder() / "board.nvram", std::ios::binary) << "short";
    }
    const std::string error = open_error(board_machine("24C02"));
    EXPECT_NE(error.find("board.nvram"), std::string::npos) << error;
    EXPECT_NE(error.find("5 bytes"), std::string::npos) << error;
    // The user's bytes may be all there is of a board's contents, so a refusal must not pad or
    // replace them.
    EXPECT_EQ(file_bytes().size(), 5u) << "the file is left as it was";
    std::filesystem::remove(folder() / "board.nvram");
    auto m = open(board_machine("24C16"));
    EXPECT_EQ(file_bytes(), std::vector<std::uint8_t>(2048, 0xFF));
}

}  // namespace
}  // namespace machine::sim::testing
