// The nvRAM transfer on simulated boards: the write in bursts with
// interrupts off and its pauses, the sizes each part takes, the read-back and
// comparison, registers in I/O and low memory, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/nvram_transfer.h"
#include "builder/core/device/pci_bios_services.h"
#include "machine/sim/sim_machine.h"
#include "testing/file_bytes.h"
#include "testing/forwarding_machine.h"
#include "testing/sim_descriptions.h"
#include "testing/temp_folder.h"

namespace builder::core::testing {

using namespace test_support;

namespace {

constexpr std::uint64_t ns_per_ms = 1'000'000;
constexpr std::uint64_t ns_per_s = 1000 * ns_per_ms;

constexpr std::uint32_t nvram_data = 0x3E;
constexpr std::uint32_t nvram_control = 0x3F;

// Passes every call on and notes what the transfer does with the interrupt
// flag, the pauses and the nvRAM control byte: how many bursts, which nvRAM
// addresses got a write command, whether interrupts were off for each.
class TransferLog final : public test_support::ForwardingMachine {
public:
    TransferLog(machine::Machine& m, OperationRegisters regs) : ForwardingMachine(m), regs_(regs) {}

    int bursts = 0;
    std::vector<std::uint16_t> written;  // nvRAM address of each write command
    int writes_with_interrupts_on = 0;
    int reads_with_interrupts_off = 0;  // read commands inside bursts
    int reads_with_interrupts_on = 0;
    std::uint64_t paused_ms = 0;
    int pauses_with_interrupts_off = 0;  // the EEPROM's pause after each byte
    // A read-back of this nvRAM address gets its bits turned over, as from a
    // part that did not take that byte.
    std::optional<std::uint16_t> spoil_read_back_at;

    std::uint8_t in8(std::uint16_t port) override { return spoiled(port, ForwardingMachine::in8(port)); }
    std::uint8_t peek8(std::uint32_t address) override { return spoiled(address, ForwardingMachine::peek8(address)); }

    void out8(std::uint16_t port, std::uint8_t value) override {
        if (!regs_.memory) note(port, value);
        ForwardingMachine::out8(port, value);
    }
    void poke8(std::uint32_t address, std::uint8_t value) override {
        if (regs_.memory) note(address, value);
        ForwardingMachine::poke8(address, value);
    }
    void disable_interrupts() override {
        ++bursts;
        interrupts_ = false;
        ForwardingMachine::disable_interrupts();
    }
    void enable_interrupts() override {
        interrupts_ = true;
        ForwardingMachine::enable_interrupts();
    }
    void delay_ms(std::uint32_t ms) override {
        paused_ms += ms;
        if (!interrupts_) ++pauses_with_interrupts_off;
        ForwardingMachine::delay_ms(ms);
    }

private:
    void note(std::uint32_t at, std::uint8_t value) {
        if (at == regs_.base + nvram_control) {
            control_ = value;
            if (value == 0xC0) {
                written.push_back(address_);
                if (interrupts_) ++writes_with_interrupts_on;
            }
            if (value == 0xE0) {
                ++(interrupts_ ? reads_with_interrupts_on : reads_with_interrupts_off);
                spoil_next_ = interrupts_ && spoil_read_back_at == address_;
            }
        } else if (at == regs_.base + nvram_data) {
            if (control_ == 0x80) address_ = static_cast<std::uint16_t>((address_ & 0xFF00) | value);
            if (control_ == 0xA0) address_ = static_cast<std::uint16_t>((address_ & 0x00FF) | value << 8);
            control_ = 0;
        }
    }

    std::uint8_t spoiled(std::uint32_t at, std::uint8_t value) {
        if (at != regs_.base + nvram_data || !spoil_next_) return value;
        spoil_next_ = false;
        return static_cast<std::uint8_t>(~value);
    }

    OperationRegisters regs_;
    bool spoil_next_ = false;
    bool interrupts_ = true;
    std::uint8_t control_ = 0;
    std::uint16_t address_ = 0;
};

// Something different at every address, and an image at 40h whose device ID
// (7299h) tells it from the chip's defaults and whose registers stay in I/O.
std::vector<std::uint8_t> content_bytes(std::size_t size = 0x10000) {
    std::vector<std::uint8_t> v(size);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + 1);
    ConfigImage image = default_image;
    image.device_id = 0x7299;
    const ImageBytes bytes = image_bytes(image);
    std::copy(bytes.begin(), bytes.end(), v.begin() + 0x40);
    return v;
}

// A content block as a file load leaves it, and the image taken out of it.
struct Loaded {
    NvramContent content;
    ConfigImage image;
    ConfigImage backup;
};

Loaded loaded(std::vector<std::uint8_t> bytes, std::uint32_t valid_length) {
    Loaded l;
    l.content.bytes = std::move(bytes);
    l.content.valid_length = valid_length;
    l.image = *copy_image_out_of(l.content);
    return l;
}

std::vector<std::uint16_t> addresses_up_to(std::uint32_t n) {
    std::vector<std::uint16_t> v(n);
    for (std::uint32_t i = 0; i < n; ++i) v[i] = static_cast<std::uint16_t>(i);
    return v;
}

std::uint64_t now_ns(const machine::Machine& m) { return machine::sim::sim_status(m)->now_ns; }

// The board of t720x_board(): bus 0, slot 5.
constexpr PciDevice board{0, 5 << 3, 0x7200, 0x4B4C, 0xFF, 0x00};

class NvramTransfer : public ::testing::Test {
protected:
    // Powers on a machine with one board carrying `part`.
    void power_on(const std::string& part, const Json& extra = Json::object()) {
        machine_.reset();
        std::filesystem::remove(nvram_path());
        description_ = machine_with({t720x_board(part, 5, "board.nvram", extra)});
        power_on_again();
    }
    // As the next program run finds it.
    void power_on_again() {
        machine_.reset();
        auto opened = open_described(folder_.path(), description_);
        if (!opened) throw std::runtime_error(opened.error());
        machine_ = std::move(opened).value();
        const auto regs = locate_operation_registers(read_base_address0(*machine_, board));
        log_ = std::make_unique<TransferLog>(*machine_, regs ? *regs : OperationRegisters{});
    }
    // The part's whole contents, once the machine has finished with it.
    std::vector<std::uint8_t> part_contents() {
        log_.reset();
        machine_.reset();
        return file_bytes(nvram_path());
    }
    std::filesystem::path nvram_path() const { return folder_.path() / "board.nvram"; }

    machine::Machine& sim() { return *machine_; }
    TransferLog& log() { return *log_; }

private:
    test_support::TempFolder folder_;
    Json description_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<TransferLog> log_;
};

TEST_F(NvramTransfer, WriteCoversTheValidLengthInBurstsOfThePartAndVerifies) {
    const struct Case {
        const char* part;
        std::uint32_t valid_length;
        int bursts;
        std::uint32_t bytes_written;
    } cases[] = {
        {"24C01", 128, 128, 128},
        {"24C02", 300, 256, 256},       // the part's size cuts the length
        {"24C04", 512, 512, 512},       // addresses past FFh take the high byte
        {"24C16", 128, 128, 128},
        {"AT29C256", 100, 2, 128},      // raised to whole pages
        {"AT29C512", 100, 1, 128},
        {"24C02", 0, 1, 1},             // at least one burst
        {"AT29C256", 0, 1, 64},
        {"AT29C256", 32768, 512, 32768},  // an expansion ROM image
        {"AT29C512", 65536, 512, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.valid_length));
        power_on(c.part);
        Loaded l = loaded(content_bytes(), c.valid_length);
        const ConfigImage image = l.image;
        const bool eeprom = c.part[0] == '2';

        // A write that stops short of 80h leaves the image unwritten, so
        // the comparison after it fails.
        const bool image_written = c.bytes_written >= 0x80;
        const auto result = write_device_nvram(log(), board, l.content, l.image, l.backup, nvram_device_index(c.part));
        EXPECT_EQ(result.ok(), image_written) << result.error();
        EXPECT_EQ(result.error(), "") << "no message of its own";
        EXPECT_EQ(l.image, image);
        EXPECT_EQ(l.backup, image);
        EXPECT_EQ(l.content.valid_length, c.valid_length);
        EXPECT_EQ(log().bursts, c.bursts);
        EXPECT_EQ(log().written, addresses_up_to(c.bytes_written));
        EXPECT_EQ(log().writes_with_interrupts_on, 0);
        EXPECT_EQ(log().reads_with_interrupts_off, eeprom ? c.bursts : 0) << "a read before each EEPROM byte";
        EXPECT_EQ(log().reads_with_interrupts_on, std::max<std::uint32_t>(128, c.bytes_written))
            << "the read-back of the first 128 bytes, then of the rest written";
        EXPECT_EQ(log().paused_ms, (eeprom ? 5u : 50u) * c.bursts + 50) << "after each burst, then after all";
        EXPECT_EQ(log().pauses_with_interrupts_off, eeprom ? c.bursts : 0);

        // Everything written is in the part, nothing more: a content longer
        // than the part must not wrap round onto its first bytes.
        const std::vector<std::uint8_t> part = part_contents();
        ASSERT_EQ(part.size(), machine::sim::nvram_part_size(c.part));
        const std::vector<std::uint8_t> expected = content_bytes();
        for (std::uint32_t a = 0; a < part.size(); ++a) {
            ASSERT_EQ(part[a], a < c.bytes_written ? expected[a] : 0xFF) << "nvRAM address " << a;
        }
        power_on_again();
        std::uint32_t ids = 0;
        ASSERT_EQ(bios_read_cfg_dword(sim(), 0, board.device_function, 0x00, &ids), 0);
        EXPECT_EQ(ids, image_written ? 0x72994B4Cu : 0x72004B4Cu)
            << "the chip loads the image written, or falls back to its defaults";
    }
}

TEST_F(NvramTransfer, ABytePastTheImageThatDidNotTakeFailsTheWriteAndSaysWhere) {
    // An expansion ROM whose configuration bytes went in but whose byte
    // 1234h did not is not a saved nvRAM.
    for (const std::uint16_t at : {std::uint16_t{0x10}, std::uint16_t{0x1234}}) {
        SCOPED_TRACE(at);
        power_on("AT29C256");
        Loaded l = loaded(content_bytes(), 32768);
        const ConfigImage image = l.image;
        log().spoil_read_back_at = at;
        const auto result =
            write_device_nvram(log(), board, l.content, l.image, l.backup, nvram_device_index("AT29C256"));
        ASSERT_FALSE(result.ok());
        const std::uint8_t written = content_bytes()[at];
        EXPECT_EQ(result.error(), nvram_read_back_mismatch(at, static_cast<std::uint8_t>(~written), written));
        EXPECT_EQ(l.image, image);
    }
    EXPECT_EQ(nvram_read_back_mismatch(0x1234, 0x00, 0x5A), "read back 00h at address 1234h where 5Ah was written");
}

TEST_F(NvramTransfer, ProgressFollowsEveryBurstUpToTheWholeLength) {
    const struct {
        const char* part;
        std::uint32_t valid_length;
        std::uint32_t total;
        std::size_t reports;
    } cases[] = {
        {"24C02", 300, 256, 256},
        {"AT29C256", 100, 128, 2},
        {"AT29C512", 0, 128, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        power_on(c.part);
        Loaded l = loaded(content_bytes(), c.valid_length);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
        bool interrupts_on = true;
        const auto result = write_device_nvram(sim(), board, l.content, l.image, l.backup, nvram_device_index(c.part),
                                               [&](std::uint32_t written, std::uint32_t total) {
                                                   reports.emplace_back(written, total);
                                                   interrupts_on &= machine::sim::sim_status(sim())->interrupts_enabled;
                                               });
        EXPECT_EQ(nvram_write_length(c.valid_length, NvramDeviceTable[nvram_device_index(c.part)]), c.total);
        ASSERT_EQ(reports.size(), c.reports);
        const std::uint32_t step = c.total / static_cast<std::uint32_t>(c.reports);
        for (std::size_t k = 0; k < reports.size(); ++k) {
            EXPECT_EQ(reports[k], std::make_pair(static_cast<std::uint32_t>(step * (k + 1)), c.total)) << k;
        }
        EXPECT_TRUE(interrupts_on);
    }
}

TEST_F(NvramTransfer, ReadTakesBytes0To127AndTheImageWithInterruptsOn) {
    std::vector<std::uint8_t> bytes = content_bytes();
    bytes.resize(256);
    power_on("24C02");
    part_contents();  // the machine off while its part is filled
    write_file(nvram_path(), bytes);
    power_on_again();

    Loaded l = loaded(std::vector<std::uint8_t>(0x1000, 0), 10);
    ASSERT_TRUE(read_device_nvram(log(), board, l.content, l.image));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 128, l.content.bytes.begin()));
    EXPECT_EQ(image_bytes(l.image), image_bytes(*copy_image_out_of(l.content)));
    EXPECT_EQ(l.image.device_id, 0x7299);
    EXPECT_EQ(l.content.bytes[128], 0) << "nothing past byte 127";
    EXPECT_EQ(l.content.valid_length, 10u) << "the caller's";
    EXPECT_EQ(log().bursts, 0);
    EXPECT_EQ(log().reads_with_interrupts_on, 128);
    EXPECT_EQ(log().paused_ms, 0u);
}

TEST_F(NvramTransfer, RegistersInLowMemoryWorkAsInIoSpace) {
    for (const char* part : {"24C02", "AT29C256"}) {
        SCOPED_TRACE(part);
        power_on(part, {{"badr0", "memory_below_1mb"}});
        const auto regs = locate_operation_registers(read_base_address0(sim(), board));
        ASSERT_TRUE(regs);
        EXPECT_TRUE(regs->memory);
        Loaded l = loaded(content_bytes(), 128);
        const auto result = write_device_nvram(log(), board, l.content, l.image, l.backup, nvram_device_index(part));
        EXPECT_TRUE(result) << result.error();
        EXPECT_EQ(log().written, addresses_up_to(128));
        EXPECT_EQ(log().reads_with_interrupts_on, 128);
    }
}

TEST_F(NvramTransfer, LocatesRegistersOnlyWhereAllLieBelow1MB) {
    const struct {
        std::uint32_t badr0;
        bool memory;
        std::uint32_t base;
        const char* error;
    } cases[] = {
        {0x0000E001, false, 0xE000, ""},
        {0xFFFFE0C3, false, 0xE0C0, ""},  // a port number has 16 bits
        {0x000A0000, true, 0xA0000, ""},
        {0x000FFFC8, true, 0xFFFC0, ""},  // the type bits are not address
        {0x0009FFF0, false, 0, "Invalid Memory Base Address"},
        {0x00000000, false, 0, "Invalid Memory Base Address"},
        {0x000FFFD0, false, 0, "Unable to handle operation registers above 1MB"},
        {0xFEBF0000, false, 0, "Unable to handle operation registers above 1MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json_hex(c.badr0));
        const auto regs = locate_operation_registers(c.badr0);
        EXPECT_EQ(regs.error(), c.error);
        if (regs) {
            EXPECT_EQ(regs->memory, c.memory);
            EXPECT_EQ(regs->base, c.base);
        }
    }
}

TEST_F(NvramTransfer, FailuresLeaveTheImageAsItWasToBeWritten) {
    const struct {
        Json faults;
        const char* error;
        bool gives_up_on_busy;
    } cases[] = {
        {{{"badr0_misplaced", "below_a0000"}}, "Invalid Memory Base Address", false},
        {{{"badr0_misplaced", "above_1mb"}}, "Unable to handle operation registers above 1MB", false},
        {{{"nvram_stuck_busy", true}}, "", true},
        {{{"nvram_write_protected", true}}, "", false},
    };
    for (const char* part : {"24C02", "AT29C256"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(part) + " " + c.faults.dump());
            power_on(part, {{"faults", c.faults}});
            Loaded l = loaded(content_bytes(), 128);
            const ConfigImage image = l.image;
            const std::uint64_t start = now_ns(sim());

            const auto result =
                write_device_nvram(log(), board, l.content, l.image, l.backup, nvram_device_index(part));
            EXPECT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(l.image, image);
            EXPECT_EQ(l.backup, image);
            if (c.gives_up_on_busy) {
                // On the first byte, after one to two seconds, then the
                // pauses that follow a burst (50 ms for a flash part) and
                // the whole write (50 ms).
                EXPECT_EQ(log().bursts, 1);
                EXPECT_LE(log().written.size(), 1u);
                const std::uint64_t pauses = (part[0] == '2' ? 50 : 100) * ns_per_ms;
                const std::uint64_t waited = now_ns(sim()) - start;
                EXPECT_GT(waited, 1 * ns_per_s + pauses);
                EXPECT_LT(waited, 2 * ns_per_s + pauses + 1 * ns_per_ms);
                const std::uint64_t before_read = now_ns(sim());
                EXPECT_FALSE(read_device_nvram(sim(), board, l.content, l.image));
                EXPECT_GT(now_ns(sim()) - before_read, 1 * ns_per_s);
                EXPECT_LT(now_ns(sim()) - before_read, 2 * ns_per_s + 1 * ns_per_ms);
                EXPECT_EQ(l.image, image);
            } else if (*c.error != '\0') {
                EXPECT_EQ(log().bursts, 0) << "no registers, no burst";
                EXPECT_EQ(log().paused_ms, part[0] == '2' ? 50u : 100u) << "a flash part's pause all the same";
            } else {
                EXPECT_EQ(log().reads_with_interrupts_on, 128) << "read back and compared";
                EXPECT_EQ(part_contents(), std::vector<std::uint8_t>(machine::sim::nvram_part_size(part), 0xFF));
            }
        }
    }
}

TEST_F(NvramTransfer, AReadWithoutRegistersChangesNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"below_a0000", "Invalid Memory Base Address"},
        {"above_1mb", "Unable to handle operation registers above 1MB"},
    };
    for (const auto& [where, error] : cases) {
        SCOPED_TRACE(where);
        power_on("24C02", {{"faults", {{"badr0_misplaced", where}}}});
        Loaded l = loaded(content_bytes(), 128);
        const Loaded before = l;
        const auto result = read_device_nvram(log(), board, l.content, l.image);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error(), error);
        EXPECT_EQ(l.content.bytes, before.content.bytes);
        EXPECT_EQ(l.image, before.image);
        EXPECT_EQ(log().reads_with_interrupts_on, 0);
    }
}

// A block that ends inside the last page: the page is filled up with FFh,
// never with whatever lies past the block.
TEST_F(NvramTransfer, APageReachingPastTheBlockIsFilledWithFFh) {
    power_on("AT29C512");
    Loaded l = loaded(content_bytes(130), 130);
    const auto result = write_device_nvram(log(), board, l.content, l.image, l.backup, nvram_device_index("AT29C512"));
    EXPECT_TRUE(result) << result.error();
    EXPECT_EQ(log().written, addresses_up_to(256));
    const std::vector<std::uint8_t> part = part_contents();
    const std::vector<std::uint8_t> expected = content_bytes(130);
    for (std::uint32_t a = 0; a < 256; ++a) ASSERT_EQ(part[a], a < 130 ? expected[a] : 0xFF) << a;
}

TEST_F(NvramTransfer, ABurstRunningPastThe64KiBTheChipAddressesIsRefusedWhole) {
    power_on("AT29C512");
    const std::uint32_t badr0 = read_base_address0(sim(), board);
    const std::vector<std::uint8_t> content = content_bytes();
    // Its last page ends at the part's end and is written; one that starts
    // a page short of the end and runs on would have wrapped onto address 0.
    EXPECT_TRUE(write_nvram_burst(log(), badr0, 0xFF80, content, 0xFF80, nvram_flash, 128));
    const auto refused = write_nvram_burst(log(), badr0, 0xFFC0, content, 0, nvram_flash, 128);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a burst of 128 bytes at nvRAM address FFC0h runs past the chip's 64 KiB");
    EXPECT_EQ(log().bursts, 1) << "the refused burst sends nothing";
    EXPECT_EQ(log().written.size(), 128u);
    const std::vector<std::uint8_t> part = part_contents();
    for (std::uint32_t a = 0; a < part.size(); ++a) {
        ASSERT_EQ(part[a], a >= 0xFF80 ? content[a] : 0xFF) << "nvRAM address " << a;
    }
}

// Refuses port writes once a burst has begun, as real hardware may refuse
// what a transfer needs only when it is used.
class RefusesInsideABurst final : public test_support::ForwardingMachine {
public:
    using ForwardingMachine::ForwardingMachine;
    void disable_interrupts() override {
        in_burst_ = true;
        ForwardingMachine::disable_interrupts();
    }
    void out8(std::uint16_t port, std::uint8_t value) override {
        if (in_burst_) throw machine::AccessRefused("port refused");
        ForwardingMachine::out8(port, value);
    }

private:
    bool in_burst_ = false;
};

TEST_F(NvramTransfer, ARefusalInsideABurstFailsTheWriteWithItsReasonAndLeavesInterruptsOn) {
    for (const char* part : {"24C02", "AT29C256"}) {
        SCOPED_TRACE(part);
        power_on(part);
        Loaded l = loaded(content_bytes(), 128);
        const ConfigImage image = l.image;
        RefusesInsideABurst refusing(sim());
        const auto result = write_device_nvram(refusing, board, l.content, l.image, l.backup, nvram_device_index(part));
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error(), "port refused");
        EXPECT_EQ(l.image, image);
        EXPECT_TRUE(machine::sim::sim_status(sim())->interrupts_enabled);
    }
}

}  // namespace
}  // namespace builder::core::testing
