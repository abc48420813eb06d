/*
 * Moves bytes to and from a chip's nvRAM through a data and a control register, reached either as
 * ports or as memory. A base address value becomes an OperationRegisters, which the register
 * helpers take to send an address, start a read or write and poll the busy bit. Single bursts and
 * whole-image writes both go through nvram_burst, which checks the range, locates the registers
 * and holds interrupts off while write_burst_bytes sends the data. NvramImageWrite keeps position
 * and last result between bursts, so the first failure ends the write.
 */
#include "builder/core/device/nvram_transfer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "builder/core/device/pci_bios_services.h"

namespace builder::core {

namespace {

constexpr std::uint8_t reg_base_address0 = 0x10;

// The two bytes of BMCSR that reach the nvRAM.
constexpr std::uint32_t nvram_data = 0x3E;
constexpr std::uint32_t nvram_control = 0x3F;

// Commands written to the control byte.
constexpr std::uint8_t next_is_address_low = 0x80;
constexpr std::uint8_t next_is_address_high = 0xA0;
constexpr std::uint8_t start_read = 0xE0;
constexpr std::uint8_t start_write = 0xC0;
// Read from the control byte.
constexpr std::uint8_t nvram_busy_bit = 0x80;

// Keeps bits 2 to 15, so the flag bits go and the port number fits in 16 bits.
constexpr std::uint32_t io_base_mask = 0xFFFC;
constexpr std::uint32_t memory_base_mask = 0xFFFFFFF0;
constexpr std::uint32_t lowest_memory_base = 0xA0000;
// FFFC0h + 3Fh is FFFFFh, the last byte below 1 MB.
constexpr std::uint32_t highest_memory_base = 0xFFFC0;

// A failure the command's own result message reports.
posix::Failure silent_failure() { return posix::failure(""); }

std::string burst_past_address_space(std::uint32_t start, std::uint32_t count) {
    // The longest text, with a ten-digit count and an eight-digit address, takes 82 characters and
    // its terminator.
    char text[96];
    std::snprintf(text, sizeof text, "a burst of %u bytes at nvRAM address %04Xh runs past the chip's 64 KiB",
                  static_cast<unsigned>(count), static_cast<unsigned>(start));
    return text;
}

std::uint8_t read_register(machine::Machine& m, const OperationRegisters& regs, std::uint32_t offset) {
    return regs.memory ? m.peek8(regs.base + offset) : m.in8(static_cast<std::uint16_t>(regs.base + offset));
}

void write_register(machine::Machine& m, const OperationRegisters& regs, std::uint32_t offset, std::uint8_t value) {
    if (regs.memory) {
        m.poke8(regs.base + offset, value);
    } else {
        m.out8(static_cast<std::uint16_t>(regs.base + offset), value);
    }
}

// Each half of the address is announced by its own command on the control byte, low half first:
// 1234h goes out as 80h, 34h, A0h, 12h. The order matters, since the data byte carries whatever
// the last command announced.
void set_nvram_address(machine::Machine& m, const OperationRegisters& regs, std::uint16_t address) {
    write_register(m, regs, nvram_control, next_is_address_low);
    write_register(m, regs, nvram_data, static_cast<std::uint8_t>(address));
    write_register(m, regs, nvram_control, next_is_address_high);
    write_register(m, regs, nvram_data, static_cast<std::uint8_t>(address >> 8));
}

// The bytes of one burst, interrupts already off. With its pauses owed the
// burst leaves out the pause after its last byte.
// The burst's addresses have been checked to lie within the chip's 64 KiB.
bool write_burst_bytes(machine::Machine& m, const OperationRegisters& regs, std::uint32_t start,
                       std::span<const std::uint8_t> content, std::uint32_t position, std::uint8_t kind,
                       std::uint32_t count, BurstPauses pauses) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // The part's address runs from start and the content index from position, so the two may
        // differ. The cast loses nothing once nvram_burst has checked the range.
        const auto address = static_cast<std::uint16_t>(start + i);
        if (kind == nvram_eeprom) {
            start_eeprom_write(m, regs, address);
            // The read that loads the address must finish before the byte is sent, because both
            // use the same data register.
            if (wait_nvram_ready(m, regs) != 0) return false;
        } else {
            set_nvram_address(m, regs, address);
        }
        send_nvram_byte(m, regs, nvram_written_byte(content, position + i));
        if (wait_nvram_ready(m, regs) != 0) return false;
        // The part's own write cycle; a command sent during it is lost.
        const bool last = i + 1 == count;
        // With pauses owed, a burst of 4 EEPROM bytes pauses three times here and leaves the
        // fourth pause to the caller; a burst of one byte makes none here. A flash part gets no
        // pause between bytes, as its page is programmed after the whole burst.
        if (kind == nvram_eeprom && (pauses == BurstPauses::in_place || !last)) {
            m.delay_ms(nvram_timings(kind).burst_pause_ms);
        }
    }
    return true;
}

// Interrupts off for as long as it lives: a machine that throws in the
// middle of a burst (real hardware refusing a port) must not leave the
// processor without them.
class InterruptsOff {
public:
    explicit InterruptsOff(machine::Machine& m) : m_(m) { m_.disable_interrupts(); }
    // Turns interrupts on whatever their state was before, so a caller that had them off finds
    // them on after a burst.
    ~InterruptsOff() { m_.enable_interrupts(); }
    // A copy would turn interrupts back on at its own end, while the burst was still running.
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    machine::Machine& m_;
};

// A burst and the pause it leaves owed (none when made in place).
posix::Result<> nvram_burst(machine::Machine& m, std::uint32_t badr0, std::uint32_t start,
                            std::span<const std::uint8_t> content, std::uint32_t position, std::uint8_t kind,
                            std::uint32_t count, BurstPauses pauses, std::uint32_t& pause_owed_ms) {
    pause_owed_ms = 0;
    // The sum is made in 64 bits so that a large start cannot wrap to a small one. A burst of 64
    // bytes at FFC0h ends at exactly 10000h and passes; at FFC1h it is refused with no pause owed.
    if (std::uint64_t{start} + count > nvram_address_space) {
        return posix::failure(burst_past_address_space(start, count));
    }
    const auto regs = locate_operation_registers(badr0);
    bool written = false;
    if (regs) {
        // The guard ends with this block, so the flash pause further down runs with interrupts on.
        const InterruptsOff burst(m);
        written = write_burst_bytes(m, *regs, start, content, position, kind, count, pauses);
    }
    // The flash part programs the page it has been loaded with now.
    const std::uint32_t after = nvram_timings(kind).burst_pause_ms;
    // The owed pause is set whether or not the burst succeeded, so a caller reads it after a
    // failure too.
    if (pauses == BurstPauses::owed) {
        pause_owed_ms = after;
    } else if (kind == nvram_flash) {
        m.delay_ms(after);
    }
    // Errors are returned only after the pause has been made or recorded.
    if (!regs) return posix::failure(regs.error());
    if (!written) return silent_failure();
    return posix::success();
}

}  // namespace

std::uint32_t read_base_address0(machine::Machine& m, const PciDevice& device) {
    std::uint32_t value = 0;
    (void)bios_read_cfg_dword(m, device.bus, device.device_function, reg_base_address0, &value);
    return value;
}

posix::Result<OperationRegisters> locate_operation_registers(std::uint32_t badr0) {
    // Bit 0 set marks an I/O base: E001h gives port E000h. Otherwise the low four bits are flags,
    // and D0008h gives memory at D0000h.
    if (badr0 & 1u) return OperationRegisters{false, badr0 & io_base_mask};
    const std::uint32_t base = badr0 & memory_base_mask;
    // A base address of 0, as an unanswered configuration read leaves it, is refused here.
    if (base < lowest_memory_base) return posix::failure(invalid_memory_base_text);
    if (base > highest_memory_base) return posix::failure(registers_above_1mb_text);
    return OperationRegisters{true, base};
}

bool nvram_busy(machine::Machine& m, const OperationRegisters& regs) {
    return (read_register(m, regs, nvram_control) & nvram_busy_bit) != 0;
}

void start_eeprom_write(machine::Machine& m, const OperationRegisters& regs, std::uint16_t address) {
    set_nvram_address(m, regs, address);
    // The EEPROM takes its address with a read; the write then goes to the
    // address just read.
    write_register(m, regs, nvram_control, start_read);
}

void send_nvram_byte(machine::Machine& m, const OperationRegisters& regs, std::uint8_t byte) {
    write_register(m, regs, nvram_data, byte);
    write_register(m, regs, nvram_control, start_write);
}

int wait_nvram_ready(machine::Machine& m, const OperationRegisters& regs) {
    // Whole seconds of a clock that runs on with interrupts off: the limit
    // holds inside a write burst too.
    const std::uint32_t start = m.clock_seconds();
    // The busy bit is looked at before the clock, so a part that has become ready is accepted even
    // when the time is up. Begun at 10.9 s, the start counts as 10 and the wait gives up once the
    // clock shows 12, 1.1 s later.
    for (;;) {
        if (!nvram_busy(m, regs)) return 0;
        if (m.clock_seconds() - start > 1) return 1;
    }
}

bool start_nvram_read(machine::Machine& m, const OperationRegisters& regs, std::uint16_t address) {
    // An earlier operation must be over before the address is sent.
    if (wait_nvram_ready(m, regs) != 0) return false;
    set_nvram_address(m, regs, address);
    write_register(m, regs, nvram_control, start_read);
    return true;
}

std::optional<std::uint8_t> collect_nvram_read(machine::Machine& m, const OperationRegisters& regs) {
    // The data byte holds the value read only once the busy bit has cleared.
    if (wait_nvram_ready(m, regs) != 0) return std::nullopt;
    return read_register(m, regs, nvram_data);
}

std::uint8_t nvram_written_byte(std::span<const std::uint8_t> content, std::uint32_t address) {
    return address < content.size() ? content[address] : std::uint8_t{0xFF};
}

posix::Result<> read_device_nvram(machine::Machine& m, const PciDevice& device, NvramContent& content,
                                  ConfigImage& image) {
    auto regs = locate_operation_registers(read_base_address0(m, device));
    if (!regs) return posix::failure(regs.error());
    // Checked once before any byte is read, so the loop can store without a check of its own.
    if (content.capacity() < nvram_read_length) {
        return posix::failure("The content block cannot hold the nvRAM's first 128 bytes");
    }
    for (std::uint32_t address = 0; address < nvram_read_length; ++address) {
        if (!start_nvram_read(m, *regs, static_cast<std::uint16_t>(address))) return silent_failure();
        const auto byte = collect_nvram_read(m, *regs);
        if (!byte) return silent_failure();
        content.bytes[address] = *byte;
    }
    // The image is taken from the content just filled and assigned only when that succeeds.
    auto read_image = copy_image_out_of(content);
    if (!read_image) return posix::failure(read_image.error());
    image = *read_image;
    return posix::success();
}

posix::Result<> write_nvram_burst(machine::Machine& m, std::uint32_t badr0, std::uint16_t start,
                                  std::span<const std::uint8_t> content, std::uint32_t position, std::uint8_t kind,
                                  std::uint32_t count) {
    // Pauses made in place leave nothing owed, so this value is dropped.
    std::uint32_t none_owed = 0;
    return nvram_burst(m, badr0, start, content, position, kind, count, BurstPauses::in_place, none_owed);
}

// For a flash part of 32768 bytes in pages of 64, a length of 100 becomes 128, 40000 becomes 32768
// and 0 becomes 64. A 128-byte EEPROM turns 0 into 1 and 200 into 128. The 64-bit sum keeps
// rounding up from overflowing near the top of the 32-bit range.
std::uint32_t nvram_write_length(std::uint32_t length, const NvramDevice& part) {
    std::uint64_t l = length;
    if (part.kind == nvram_flash && l % part.page_size != 0) l += part.page_size - l % part.page_size;
    l = std::min<std::uint64_t>(l, part.size);
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(l, part.page_size));
}

// An index outside the table throws std::out_of_range. The total is worked out from part_, which
// must therefore stay declared before total_ in the class.
NvramImageWrite::NvramImageWrite(std::span<const std::uint8_t> content, std::uint32_t length, std::uint32_t badr0,
                                 std::size_t part)
    : content_(content),
      badr0_(badr0),
      part_(NvramDeviceTable.at(part)),
      total_(nvram_write_length(length, part_)) {}

// The count written so far serves as both nvRAM address and content position. A failed burst
// leaves it unchanged, with address_ naming where the failure happened, and burst_due then turns
// false. Since the total is whole bursts, the last step lands exactly on it.
const posix::Result<>& NvramImageWrite::burst(machine::Machine& m, BurstPauses pauses) {
    address_ = written_;
    result_ = nvram_burst(m, badr0_, address_, content_, address_, part_.kind, part_.page_size, pauses,
                          pause_owed_ms_);
    if (result_) written_ += part_.page_size;
    return result_;
}

posix::Result<> write_nvram_image(machine::Machine& m, std::span<const std::uint8_t> content, std::uint32_t length,
                                  std::uint32_t badr0, std::size_t part, const WriteProgress& progress) {
    NvramImageWrite write(content, length, badr0, part);
    while (write.burst_due()) {
        // Progress is told only after a burst that succeeded, and an empty callback is skipped.
        if (write.burst(m, BurstPauses::in_place) && progress) progress(write.written(), write.total());
    }
    // Made after a failed write as well, and on top of the last burst's own pause.
    m.delay_ms(write_end_pause_ms);
    return write.result();
}

std::string nvram_read_back_mismatch(std::uint32_t address, std::uint8_t read, std::uint8_t written) {
    char text[64];
    std::snprintf(text, sizeof text, "read back %02Xh at address %04Xh where %02Xh was written",
                  static_cast<unsigned>(read), static_cast<unsigned>(address), static_cast<unsigned>(written));
    return text;
}

std::string nvram_busy_on_read_back(std::uint32_t address) {
    char text[80];
    std::snprintf(text, sizeof text, "the nvRAM stayed busy at address %04Xh while it was read back",
                  static_cast<unsigned>(address));
    return text;
}

}  // namespace builder::core
