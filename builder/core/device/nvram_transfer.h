#pragma once
// Moving an image between the builder and a chip's nvRAM through the two
// bytes of the chip's operation registers that reach it: the data byte (3Eh)
// and the control byte (3Fh). Reads take the first 128 bytes; writes go in
// bursts (a page of a flash part, one byte of a serial EEPROM) with
// processor interrupts off for each burst. The write of a whole image with
// its read-back is the batch's (board_batch_write.h).
//
// Failures come back as values. A misplaced base address has a message of
// its own for the user; a part that stays busy has none (the message is
// empty): the command's result says all there is.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "builder/core/device/device_scan.h"
#include "builder/core/device/nvram_parts.h"
#include "builder/core/image/config_image.h"
#include "builder/core/image/nvram_content.h"
#include "machine/machine.h"
#include "posix/result.h"

namespace builder::core {

inline constexpr const char* invalid_memory_base_text = "Invalid Memory Base Address";
inline constexpr const char* registers_above_1mb_text = "Unable to handle operation registers above 1MB";

// How many nvRAM bytes a read takes: those up to the image's end.
inline constexpr std::uint32_t nvram_read_length = config_image_nvram_end;

// Where the operation registers are: a port number, or a physical address
// below 1 MB.
struct OperationRegisters {
    bool memory = false;
    std::uint32_t base = 0;
};

// Base address register 0 (10h) of the device. The read's status is not
// looked at: a failed read gives 0, an I/O-less memory base that the
// locating then refuses.
std::uint32_t read_base_address0(machine::Machine& m, const PciDevice& device);

// The registers that a base address register 0 value points at. Memory is
// taken only from A0000h to FFFC0h, so that all 64 registers lie below 1 MB.
posix::Result<OperationRegisters> locate_operation_registers(std::uint32_t badr0);

// 0 once the control byte's busy bit (7) reads clear; 1 when it is still set
// after the clock's whole seconds have gone more than one past the start,
// that is after between one and two seconds.
int wait_nvram_ready(machine::Machine& m, const OperationRegisters& regs);

// nvRAM bytes 0 to 127 into content bytes 0 to 127, with interrupts on;
// then the configuration image from bytes 40h-7Fh. A failure stops at the
// byte it met, leaving the bytes read before it in the content and the
// image as it was.
posix::Result<> read_device_nvram(machine::Machine& m, const PciDevice& device, NvramContent& content,
                                  ConfigImage& image);

// One burst of `count` bytes from content[position] to the nvRAM at
// `start`, interrupts off throughout. A serial EEPROM reads each address
// before writing it and gets 5 ms after each byte; a flash part gets 50 ms
// after the burst (also after one that found no registers), in which it
// programs the page. Content positions past the block write FFh, what an
// unloaded flash byte becomes anyway. A burst that would run past the 64 KiB
// the chip can address is refused before anything is sent, rather than
// wrapped onto the part's first bytes.
posix::Result<> write_nvram_burst(machine::Machine& m, std::uint32_t badr0, std::uint16_t start,
                                  std::span<const std::uint8_t> content, std::uint32_t position, std::uint8_t kind,
                                  std::uint32_t count);

// The number of bytes a write of `length` bytes makes to a part: raised to
// whole pages of a flash part, cut to the part's size, and never less than
// one burst.
std::uint32_t nvram_write_length(std::uint32_t length, const NvramDevice& part);

// Told after every successful burst, with interrupts on: bytes written so
// far and bytes the write will make in all.
using WriteProgress = std::function<void(std::uint32_t written, std::uint32_t total)>;

// The pause after the last burst of a write, before the part is read.
inline constexpr std::uint32_t write_end_pause_ms = 50;

// Where the pauses a part needs after a burst are made.
enum class BurstPauses {
    // Inside the burst, as a write to one board makes them: 5 ms after each
    // EEPROM byte with interrupts still off, 50 ms after a flash burst.
    in_place,
    // Left to the caller, who may use them for other boards: the burst
    // makes none but those between the bytes of a multi-byte EEPROM burst,
    // and says how long the part must now be left alone.
    owed,
};

// The order of a write's bursts.
enum class BurstOrder {
    // From address 0 up, as promkit writes.
    from_start,
    // The bursts holding bytes 00h-7Fh (the chip's configuration) after all
    // the others, so that a write stopped part way leaves the board with
    // its old IDs, and found as the board it was.
    configuration_last,
};

// A write of a content's first bytes to one part, one burst at a time, so
// that a caller can give each part's pauses to work of its own. Driven
// burst after burst with its pauses in place it is write_nvram_image.
class NvramImageWrite {
public:
    // `length` as write_nvram_image takes it (see nvram_write_length);
    // `part` indexes NvramDeviceTable. The content must outlive the write.
    NvramImageWrite(std::span<const std::uint8_t> content, std::uint32_t length, std::uint32_t badr0,
                    std::size_t part, BurstOrder order = BurstOrder::from_start);

    // Whether a burst is still to be made: none has failed and the bursts
    // made do not yet cover the length (never less than one burst).
    bool burst_due() const { return result_.ok() && written_ < total_; }

    // The next burst (write_nvram_burst), interrupts off throughout. Its
    // result is also the write's result from now on.
    const posix::Result<>& burst(machine::Machine& m, BurstPauses pauses);

    // After an owed burst: how long the part must be left alone (5 ms for an
    // EEPROM, 50 ms for a flash part).
    std::uint32_t pause_owed_ms() const { return pause_owed_ms_; }

    // Bytes the successful bursts covered, and what the write covers in all.
    std::uint32_t written() const { return written_; }
    std::uint32_t total() const { return total_; }
    // nvRAM address of the burst made last.
    std::uint32_t address() const { return address_; }
    // The nvRAM address of the byte `done` bytes into the write, in the
    // write's order.
    std::uint32_t address_at(std::uint32_t done) const;
    const posix::Result<>& result() const { return result_; }
    const NvramDevice& part() const { return part_; }

private:
    std::span<const std::uint8_t> content_;
    std::uint32_t badr0_;
    const NvramDevice& part_;
    std::uint32_t total_;
    BurstOrder order_;
    std::uint32_t written_ = 0;
    std::uint32_t address_ = 0;
    std::uint32_t pause_owed_ms_ = 0;
    posix::Result<> result_ = posix::success();
};

// The steps of an EEPROM byte's write, for a caller that works on other
// boards while this part is busy: the address (taken with a read), then,
// once the part is no longer busy, the byte and the write command; the
// write is done when the part is no longer busy again. nvram_busy is one
// look at the busy bit. A flash part takes its bytes with send_nvram_byte
// too, within a burst.
bool nvram_busy(machine::Machine& m, const OperationRegisters& regs);
void start_eeprom_write(machine::Machine& m, const OperationRegisters& regs, std::uint16_t address);
void send_nvram_byte(machine::Machine& m, const OperationRegisters& regs, std::uint8_t byte);

// The read of one nvRAM byte in its two halves, so that a caller can start
// the reads of several boards before it collects any: started once the
// interface is free, collected once it is free again. Each half gives
// nothing (false) after the busy time-out of wait_nvram_ready.
bool start_nvram_read(machine::Machine& m, const OperationRegisters& regs, std::uint16_t address);
std::optional<std::uint8_t> collect_nvram_read(machine::Machine& m, const OperationRegisters& regs);

// The byte a write puts at `address` of the part: the content's, or FFh
// past the block (what an unloaded flash byte becomes anyway).
std::uint8_t nvram_written_byte(std::span<const std::uint8_t> content, std::uint32_t address);

// The content's first `length` bytes (see nvram_write_length) to the part,
// `part` indexing NvramDeviceTable, burst after burst until one fails; then
// 50 ms more.
posix::Result<> write_nvram_image(machine::Machine& m, std::span<const std::uint8_t> content, std::uint32_t length,
                                  std::uint32_t badr0, std::size_t part, const WriteProgress& progress = {});

// What a read-back that differs, or a part that stays busy while it is
// read back, is reported as.
std::string nvram_read_back_mismatch(std::uint32_t address, std::uint8_t read, std::uint8_t written);
std::string nvram_busy_on_read_back(std::uint32_t address);

}  // namespace builder::core
