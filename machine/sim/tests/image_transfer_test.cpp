// The image builder's nvRAM read and write, step for step as the builder
// makes them (locating the registers from BADR0, the busy wait by whole
// seconds, bursts with interrupts off, the pauses, the read-back and the
// comparison of the configuration bytes), run against the simulated chip
// through the Machine interface alone.
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/sim/pc/sim_time.h"
#include "machine/sim/tests/nvram_access.h"
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

// Passes every call on and notes what a transfer does with the interrupt
// flag and the nvRAM control byte: how many bursts, which nvRAM addresses
// got a write command, and whether interrupts were off for each command.
class TransferLog final : public Machine {
public:
    TransferLog(Machine& m, std::uint32_t registers, bool memory) : m_(m), base_(registers), memory_(memory) {}

    int bursts = 0;
    std::vector<std::uint16_t> written;      // nvRAM address of each write command
    int writes_with_interrupts_on = 0;
    int reads_with_interrupts_off = 0;       // read commands inside bursts
    int reads_with_interrupts_on = 0;

    void pci_bios(Regs& regs) override { m_.pci_bios(regs); }
    std::uint8_t in8(std::uint16_t port) override { return m_.in8(port); }
    std::uint16_t in16(std::uint16_t port) override { return m_.in16(port); }
    std::uint32_t in32(std::uint16_t port) override { return m_.in32(port); }
    void out8(std::uint16_t port, std::uint8_t value) override {
        if (!memory_) note(port, value);
        m_.out8(port, value);
    }
    void out16(std::uint16_t port, std::uint16_t value) override { m_.out16(port, value); }
    void out32(std::uint16_t port, std::uint32_t value) override { m_.out32(port, value); }
    std::uint8_t peek8(std::uint32_t address) override { return m_.peek8(address); }
    void poke8(std::uint32_t address, std::uint8_t value) override {
        if (memory_) note(address, value);
        m_.poke8(address, value);
    }
    DmaBuffer dma_buffer(std::size_t size) override { return m_.dma_buffer(size); }
    void disable_interrupts() override {
        ++bursts;
        interrupts_ = false;
        m_.disable_interrupts();
    }
    void enable_interrupts() override {
        interrupts_ = true;
        m_.enable_interrupts();
    }
    std::uint32_t clock_seconds() override { return m_.clock_seconds(); }
    void delay_ms(std::uint32_t ms) override { m_.delay_ms(ms); }
    std::uint32_t free_memory() override { return m_.free_memory(); }

private:
    void note(std::uint32_t at, std::uint8_t value) {
        if (at == base_ + nvram_control) {
            control_ = value;
            if (value == 0xC0) {
                written.push_back(address_);
                if (interrupts_) ++writes_with_interrupts_on;
            }
            if (value == 0xE0) ++(interrupts_ ? reads_with_interrupts_on : reads_with_interrupts_off);
        } else if (at == base_ + nvram_data) {
            if (control_ == 0x80) address_ = static_cast<std::uint16_t>((address_ & 0xFF00) | value);
            if (control_ == 0xA0) address_ = static_cast<std::uint16_t>((address_ & 0x00FF) | value << 8);
            control_ = 0;
        }
    }

    Machine& m_;
    std::uint32_t base_;
    bool memory_;
    bool interrupts_ = true;
    std::uint8_t control_ = 0;
    std::uint16_t address_ = 0;
};

struct NvramDevice {
    const char* name;
    std::uint8_t kind;  // 0 page-write flash, 1 serial EEPROM
    std::uint32_t size;
    std::uint32_t page_size;
};

constexpr std::array<NvramDevice, 7> nvram_device_table{{
    {"Amtel AT29C256", 0, 32768, 64},
    {"Amtel AT29C512", 0, 65536, 128},
    {"24C01", 1, 128, 1},
    {"24C02", 1, 256, 1},
    {"24C04", 1, 512, 1},
    {"24C08", 1, 1024, 1},
    {"24C16", 1, 2048, 1},
}};

// The builder's device access for the board at bus 0, slot 5: its content
// block, its live configuration image and the error boxes it showed.
struct Builder {
    explicit Builder(Machine& machine) : m(machine) {}

    Machine& m;
    std::vector<std::uint8_t> content = std::vector<std::uint8_t>(0x10000, 0);
    std::array<std::uint8_t, 64> config_image{};
    std::vector<std::string> error_boxes;

    // A content block as a file load leaves it: the block and the image
    // taken out of it at 40h.
    void load(std::vector<std::uint8_t> block) {
        content = std::move(block);
        std::copy(content.begin() + 0x40, content.begin() + 0x80, config_image.begin());
    }

    std::uint32_t read_badr0() {
        // The status is not looked at: a failed read leaves the value 0.
        Regs r;
        r.eax = 0xB10A;
        r.ebx = board_devfn;
        r.edi = 0x10;
        m.pci_bios(r);
        return r.carry || r.ah() != 0 ? 0 : r.ecx;
    }

    std::optional<OperationRegisters> locate(std::uint32_t badr0) {
        if (badr0 & 1u) return OperationRegisters{m, badr0 & 0xFFFCu, false};
        const std::uint32_t base = badr0 & 0xFFFFFFF0u;
        if (base < 0xA0000) {
            error_boxes.emplace_back("Invalid Memory Base Address");
            return std::nullopt;
        }
        if (base > 0xFFFC0) {
            error_boxes.emplace_back("Unable to handle operation registers above 1MB");
            return std::nullopt;
        }
        return OperationRegisters{m, base, true};
    }

    int wait_nvram_ready(const OperationRegisters& regs) {
        const std::uint32_t start = m.clock_seconds();
        for (;;) {
            if (!(regs.read(nvram_control) & 0x80)) return 0;
            if (m.clock_seconds() - start > 1) return 1;
        }
    }

    int read_device_nvram() {
        const auto regs = locate(read_badr0());
        if (!regs) return 1;
        for (std::uint32_t address = 0; address < 128; ++address) {
            if (wait_nvram_ready(*regs)) return 1;
            regs->write(nvram_control, 0x80);
            regs->write(nvram_data, static_cast<std::uint8_t>(address));
            regs->write(nvram_control, 0xA0);
            regs->write(nvram_data, 0);
            regs->write(nvram_control, 0xE0);
            if (wait_nvram_ready(*regs)) return 1;
            content[address] = regs->read(nvram_data);
        }
        std::copy(content.begin() + 0x40, content.begin() + 0x80, config_image.begin());
        return 0;
    }

    int write_nvram_burst(std::uint32_t badr0, std::uint16_t start, std::uint32_t position, std::uint8_t kind,
                          std::uint32_t count) {
        int result = 1;
        if (const auto regs = locate(badr0)) {
            result = 0;
            m.disable_interrupts();
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto address = static_cast<std::uint16_t>(start + i);
                regs->write(nvram_control, 0x80);
                regs->write(nvram_data, static_cast<std::uint8_t>(address));
                regs->write(nvram_control, 0xA0);
                regs->write(nvram_data, static_cast<std::uint8_t>(address >> 8));
                if (kind == 1) {
                    regs->write(nvram_control, 0xE0);
                    if (wait_nvram_ready(*regs)) {
                        result = 1;
                        break;
                    }
                }
                regs->write(nvram_data, content[position + i]);
                regs->write(nvram_control, 0xC0);
                if (wait_nvram_ready(*regs)) {
                    result = 1;
                    break;
                }
                if (kind == 1) m.delay_ms(5);
            }
            m.enable_interrupts();
        }
        if (kind == 0) m.delay_ms(50);
        return result;
    }

    int write_nvram_image(std::uint32_t length, std::uint32_t badr0, unsigned part) {
        const NvramDevice& d = nvram_device_table[part];
        std::uint32_t l = length;
        if (d.kind == 0 && l % d.page_size != 0) l += d.page_size - l % d.page_size;
        if (l > d.size) l = d.size;
        std::uint32_t address = 0;
        int result = 0;
        do {
            result = write_nvram_burst(badr0, static_cast<std::uint16_t>(address), address, d.kind, d.page_size);
            address += d.page_size;
        } while (result == 0 && address < l);
        m.delay_ms(50);
        return result;
    }

    // True for "nvRAM data saved", false for "nvRAM data save FAILED!!!".
    bool write_device_nvram(std::uint32_t valid_length, unsigned part) {
        const std::uint32_t badr0 = read_badr0();
        std::copy(config_image.begin(), config_image.end(), content.begin() + 0x40);
        const int written = write_nvram_image(valid_length, badr0, part);
        std::array<std::uint8_t, 64> backup{};
        std::copy(content.begin() + 0x40, content.begin() + 0x80, backup.begin());
        const bool saved = written == 0 && read_device_nvram() == 0 &&
                           std::equal(backup.begin(), backup.end(), content.begin() + 0x40);
        if (!saved) config_image = backup;
        return saved;
    }
};

// A content block with something different at every address and a
// configuration image whose registers stay in I/O space.
std::vector<std::uint8_t> content_block() {
    std::vector<std::uint8_t> v(0x10000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) + 1);
    const std::uint8_t image[] = {0x4C, 0x4B, 0x00, 0x72, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
                                  0x00, 0x00, 0x00, 0x00, 0xC1, 0xFF, 0x4C, 0x4B};
    std::fill(v.begin() + 0x40, v.begin() + 0x80, std::uint8_t{0});
    std::copy(std::begin(image), std::end(image), v.begin() + 0x40);
    v[0x42] = 0x99;  // a device ID of its own, to tell it from the chip's defaults
    return v;
}

std::vector<std::uint16_t> addresses_up_to(std::uint32_t n) {
    std::vector<std::uint16_t> v(n);
    for (std::uint32_t i = 0; i < n; ++i) v[i] = static_cast<std::uint16_t>(i);
    return v;
}

class ImageTransferTest : public SimFixture {
protected:
    // The board's registers as the builder finds them, and a log in front
    // of the machine for the builder to use.
    std::unique_ptr<TransferLog> log_for(Machine& m) {
        Builder probe(m);
        const std::uint32_t badr0 = probe.read_badr0();
        const bool memory = (badr0 & 1u) == 0;
        return std::make_unique<TransferLog>(m, memory ? badr0 & 0xFFFFFFF0u : badr0 & 0xFFFCu, memory);
    }
};

TEST_F(ImageTransferTest, WriteCoversTheValidLengthInBurstsOfTheChosenPartAndVerifies) {
    struct Case {
        const char* part;
        unsigned index;
        std::uint32_t valid_length;
        int bursts;
        std::uint32_t bytes_written;
    } cases[] = {
        {"24C01", 2, 128, 128, 128},
        {"24C02", 3, 300, 256, 256},      // the part's size caps the length
        {"24C04", 4, 512, 512, 512},      // addresses past FFh need the high byte
        {"AT29C256", 0, 100, 2, 128},     // rounded up to whole pages
        {"AT29C512", 1, 100, 1, 128},
        {"24C02", 3, 0, 1, 1},            // at least one burst
        {"AT29C256", 0, 0, 1, 64},
        {"AT29C256", 0, 32768, 512, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.valid_length));
        std::filesystem::remove(folder() / "board.nvram");
        auto m = open(board_machine(c.part));
        ASSERT_TRUE(m);
        auto log = log_for(*m);
        Builder b(*log);
        b.load(content_block());
        const auto image = b.config_image;

        // A write that stops short of 80h leaves the image unwritten, so
        // the comparison after it fails.
        const bool image_written = c.bytes_written >= 0x80;
        EXPECT_EQ(b.write_device_nvram(c.valid_length, c.index), image_written) << "nvRAM data saved";
        EXPECT_EQ(b.config_image, image);
        EXPECT_EQ(log->bursts, c.bursts);
        EXPECT_EQ(log->written, addresses_up_to(c.bytes_written));
        EXPECT_EQ(log->writes_with_interrupts_on, 0);
        const bool eeprom = c.part[0] == '2';
        EXPECT_EQ(log->reads_with_interrupts_off, eeprom ? c.bursts : 0) << "a read before each EEPROM byte";
        EXPECT_EQ(log->reads_with_interrupts_on, 128) << "the read-back";

        // Everything written is in the part, nothing more: a content longer
        // than the part must not wrap round onto its first bytes.
        const std::uint32_t size = nvram_part_size(c.part);
        std::vector<std::uint8_t> part;
        ASSERT_TRUE(read_nvram(OperationRegisters{*m, operation_base(*m)}, size, part));
        const auto expected = content_block();
        for (std::uint32_t a = 0; a < size; ++a) {
            ASSERT_EQ(part[a], a < c.bytes_written ? expected[a] : 0xFF) << "nvRAM address " << a;
        }
        m.reset();
        auto again = reopen();
        EXPECT_EQ(cfg_read(*again, 0, board_devfn, 0x00, 4), image_written ? 0x72994B4Cu : 0x72004B4Cu)
            << "the chip loads the image written, or falls back to its defaults";
    }
}

TEST_F(ImageTransferTest, ReadTakesBytes0To127AndTheImageWithInterruptsOn) {
    std::vector<std::uint8_t> bytes = content_block();
    bytes.resize(256);
    std::ofstream(folder() / "board.nvram", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto m = open(board_machine("24C02"));
    auto log = log_for(*m);
    Builder b(*log);
    ASSERT_EQ(b.read_device_nvram(), 0);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 128, b.content.begin()));
    EXPECT_TRUE(std::equal(bytes.begin() + 0x40, bytes.begin() + 0x80, b.config_image.begin()));
    EXPECT_EQ(b.content[128], 0) << "nothing past byte 127";
    EXPECT_EQ(log->bursts, 0);
    EXPECT_EQ(log->reads_with_interrupts_on, 128);
}

TEST_F(ImageTransferTest, RegistersInLowMemoryWorkAsInIoSpace) {
    for (const char* part : {"24C02", "AT29C256"}) {
        SCOPED_TRACE(part);
        std::filesystem::remove(folder() / "board.nvram");
        auto m = open(board_machine(part, R"(, "badr0": "memory_below_1mb")"));
        auto log = log_for(*m);
        Builder b(*log);
        b.load(content_block());
        EXPECT_TRUE(b.write_device_nvram(128, part[0] == '2' ? 3 : 0));
        EXPECT_EQ(log->written, addresses_up_to(128));
        EXPECT_TRUE(b.error_boxes.empty());
    }
}

TEST_F(ImageTransferTest, FailuresLeaveTheImageAsItWasToBeWritten) {
    struct Case {
        const char* faults;
        const char* error_box;
        bool gives_up_on_busy;
    } cases[] = {
        {R"({"badr0_misplaced": "below_a0000"})", "Invalid Memory Base Address", false},
        {R"({"badr0_misplaced": "above_1mb"})", "Unable to handle operation registers above 1MB", false},
        {R"({"nvram_stuck_busy": true})", nullptr, true},
        {R"({"nvram_write_protected": true})", nullptr, false},
    };
    for (const char* part : {"24C02", "AT29C256"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(part) + " " + c.faults);
            std::filesystem::remove(folder() / "board.nvram");
            auto m = open(board_machine(part, std::string(R"(, "faults": )") + c.faults));
            ASSERT_TRUE(m);
            auto log = log_for(*m);
            Builder b(*log);
            b.load(content_block());
            const auto image = b.config_image;
            const std::uint64_t start = sim_status(*m)->now_ns;

            EXPECT_FALSE(b.write_device_nvram(128, part[0] == '2' ? 3 : 0)) << "nvRAM data save FAILED!!!";
            EXPECT_EQ(b.config_image, image);
            if (c.error_box != nullptr) {
                EXPECT_EQ(b.error_boxes, std::vector<std::string>{c.error_box}) << "one burst, then it stops";
            } else {
                EXPECT_TRUE(b.error_boxes.empty());
            }
            if (c.gives_up_on_busy) {
                // On the first byte, after one to two seconds, then the
                // pauses that follow a burst (50 ms for a flash part) and
                // the whole write (50 ms).
                EXPECT_EQ(log->bursts, 1);
                EXPECT_TRUE(log->written.size() <= 1);
                const std::uint64_t pauses = (part[0] == '2' ? 50 : 100) * ns_per_ms;
                const std::uint64_t waited = sim_status(*m)->now_ns - start;
                EXPECT_GT(waited, 1 * ns_per_s + pauses);
                EXPECT_LT(waited, 2 * ns_per_s + pauses + 1 * ns_per_ms);
                const std::uint64_t before_read = sim_status(*m)->now_ns;
                EXPECT_EQ(b.read_device_nvram(), 1);
                EXPECT_GT(sim_status(*m)->now_ns - before_read, 1 * ns_per_s);
                EXPECT_LT(sim_status(*m)->now_ns - before_read, 2 * ns_per_s + 1 * ns_per_ms);
            }
        }
    }
}

}  // namespace
}  // namespace machine::sim::testing
