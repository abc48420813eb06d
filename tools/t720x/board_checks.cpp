/*
 * Turns configuration space reads, base address sizing and two mailbox runs into one verdict per
 * check, with the first difference put into words. Identity and base address checks take an image
 * that may be null; without one they hold the board only to what needs no image. Both sides of a
 * base address comparison are first brought to the same BarShape, so comparing and wording need no
 * knowledge of where a shape came from. The mailbox checks need a Board whose registers sit behind
 * I/O ports, which register_tests_barred tells beforehand.
 */
#include "tools/t720x/board_checks.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "builder/core/device/nvram_transfer.h"
#include "builder/core/image/base_address.h"
#include "builder/core/image/value_tables.h"
#include "diag/core/bar_sizing.h"
#include "diag/core/chip_search.h"
#include "diag/core/mailbox_tests.h"
#include "diag/core/pci_bios.h"

namespace t720x {

namespace {

using builder::core::ConfigImage;
using builder::core::PciDevice;

// The buffer bounds the message: vsnprintf cuts a longer one at 159 characters and still ends it
// with a zero. Arguments must match the format as for printf, so a std::string cannot be passed;
// callers join those with +.
std::string text(const char* format, ...) {
    char buffer[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// What a base address register decodes, as the image asks it or as the
// register reads back after sizing.
struct BarShape {
    // A disabled shape keeps size 0 and both flags false, on the asked and the read side alike;
    // otherwise two disabled registers could compare as different.
    enum class Kind { disabled, io, memory } kind = Kind::disabled;
    std::uint64_t size = 0;
    bool below_1mb = false;
    bool prefetchable = false;
    bool operator==(const BarShape&) const = default;
};

constexpr std::uint32_t operation_register_bytes = 64;
// I/O registers keep their type in bits 1-0 and memory registers in bits 3-0, hence two masks;
// both leave out bits 31-30.
constexpr std::uint32_t io_size_bits = 0x3FFFFFFC;      // a size mask's bits, type bits left out
constexpr std::uint32_t memory_size_bits = 0x3FFFFFF0;

// What the chip makes of the image's value for base address n: BADR0 is
// always the 64 bytes of the operation registers, never prefetchable; the
// others take their size from the mask of ones below bit 30 (bits 31-30
// are the pass-through width, which the register does not show).
BarShape asked_shape(int n, std::uint32_t stored) {
    using builder::core::BaseAddressType;
    const std::uint32_t v = builder::core::read_base_address(n, stored);
    BarShape s;
    const BaseAddressType type = builder::core::base_address_type(n, v);
    if (type == BaseAddressType::disabled) return s;
    if (type == BaseAddressType::io) {
        s.kind = BarShape::Kind::io;
        s.size = n == 0 ? operation_register_bytes : builder::core::region_size(v & io_size_bits);
        return s;
    }
    s.kind = BarShape::Kind::memory;
    s.size = n == 0 ? operation_register_bytes : builder::core::region_size(v & memory_size_bits);
    s.below_1mb = (v & builder::core::base_address_below_1mb) != 0;
    s.prefetchable = n != 0 && (v & builder::core::base_address_prefetchable) != 0;
    return s;
}

// Size 0 is looked at first: such a register decodes nothing and comes back as the default,
// disabled shape, which is what asked_shape gives for a disabled one.
BarShape read_shape(const diag::core::BarSizing& sized) {
    BarShape s;
    s.size = sized.size();
    if (s.size == 0) return s;
    s.kind = sized.io_space() ? BarShape::Kind::io : BarShape::Kind::memory;
    // The memory type means something only in a memory register; in an I/O register the same bits
    // belong to the address.
    s.below_1mb = !sized.io_space() && sized.memory_type() == diag::core::MemoryType::below_1mb;
    s.prefetchable = sized.prefetchable();
    return s;
}

// Takes the largest unit that divides the size exactly, so nothing is rounded: 65536 gives "64
// KB", while 1536 stays "1536 bytes".
std::string size_words(std::uint64_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

std::string shape_words(const BarShape& s) {
    if (s.kind == BarShape::Kind::disabled) return "disabled";
    std::string w = (s.kind == BarShape::Kind::io ? "I/O " : "memory ") + size_words(s.size);
    if (s.below_1mb) w += " below 1 MB";
    if (s.prefetchable) w += " prefetchable";
    return w;
}

// The first way the register differs from what the image asks.
std::optional<std::string> shape_difference(const BarShape& read, const BarShape& asked) {
    if (read == asked) return std::nullopt;
    return shape_words(read) + ", the image asks " + shape_words(asked);
}

std::string bar_name(int n) { return "BADR" + std::to_string(n); }

// The device number is the upper five bits of device_function, the function the lower three: 28h
// is device 05.
std::string place_words(const PciDevice& d) { return text("%02X:%02X", d.bus, d.device_function >> 3); }

// Whether the BIOS's search for these IDs reaches the device's place,
// index after index as pcidiag's search would meet identical boards.
bool found_by_search(machine::Machine& m, const PciDevice& d, std::uint16_t vendor_id, std::uint16_t device_id) {
    const diag::core::PciAddress place = address_of(d);
    // The counter is wider than the 16-bit index it feeds; a 16-bit counter would wrap from FFFFh
    // to 0 and the loop could not end by its condition.
    for (std::uint32_t index = 0; index <= 0xFFFF; ++index) {
        const diag::core::FindResult found =
            diag::core::find_chip(m, {vendor_id, device_id}, static_cast<std::uint16_t>(index));
        // The search numbers matching devices without gaps, so the first index that finds nothing
        // ends it.
        if (!found.found()) return false;
        if (found.address == place) return true;
    }
    return false;
}

}  // namespace

// The id is used as the row number, so check_table must stay in the order of CheckId, with one row
// for each value.
const CheckRow& check_row(CheckId id) { return check_table[static_cast<std::size_t>(id)]; }

CheckResult passed(CheckId id, std::string detail) { return {id, Verdict::pass, std::move(detail), 0}; }
CheckResult failed_check(CheckId id, std::string detail) { return {id, Verdict::fail, std::move(detail), 0}; }
CheckResult not_run(CheckId id, std::string why) { return {id, Verdict::not_run, std::move(why), 0}; }

diag::core::PciAddress address_of(const PciDevice& device) { return {device.bus, device.device_function}; }

// Compares vendor, device, revision and class code in that order and returns at the first
// mismatch. With a null image only the chip's presence and the BIOS search are judged.
CheckResult check_identity(machine::Machine& m, const PciDevice& device, const ConfigImage* image) {
    const diag::core::PciAddress at = address_of(device);
    const std::uint16_t vendor = diag::core::read_config_word(m, at, 0x00);
    const std::uint16_t device_id = diag::core::read_config_word(m, at, 0x02);
    // This double word holds the revision in its low byte and the class code in the upper three:
    // FF000010h gives revision 10 and class FF0000.
    const std::uint32_t class_revision = diag::core::read_config_dword(m, at, 0x08);
    const auto revision = static_cast<std::uint8_t>(class_revision);
    const std::uint32_t class_code = class_revision >> 8;
    const CheckId id = CheckId::identity;
    // An empty place reads as all ones. This comes before the image comparison, which would
    // otherwise report a missing board as one with a wrong vendor ID.
    if (vendor == 0xFFFF) return failed_check(id, "no device answers at " + place_words(device));
    if (image != nullptr) {
        if (vendor != image->vendor_id) return failed_check(id, text("vendor ID %04X, the image %04X", vendor, image->vendor_id));
        if (device_id != image->device_id) {
            return failed_check(id, text("device ID %04X, the image %04X", device_id, image->device_id));
        }
        if (revision != image->revision_id) {
            return failed_check(id, text("revision %02X, the image %02X", revision, image->revision_id));
        }
        const std::uint32_t asked = std::uint32_t{image->base_class} << 16 | std::uint32_t{image->subclass} << 8 |
                                    image->prog_if;
        if (class_code != asked) return failed_check(id, text("class code %06X, the image %06X", class_code, asked));
    }
    // Searches by the IDs the chip itself gave; with an image they equal the image's by now.
    if (!found_by_search(m, device, vendor, device_id)) {
        return failed_check(id, text("the PCI BIOS search for %04X:%04X does not find the chip, so nothing that "
                                     "looks for it by its IDs can use it",
                                     vendor, device_id));
    }
    return passed(id, text("%04X:%04X revision %02X class %06X, found by the PCI BIOS search", vendor, device_id,
                           revision, class_code));
}

// Takes the registers in order and stops at the first that fails; a pass lists every register's
// shape in its detail, disabled ones included.
CheckResult check_bars(machine::Machine& m, const PciDevice& device, const ConfigImage* image) {
    const diag::core::PciAddress at = address_of(device);
    const CheckId id = CheckId::bars;
    std::string found;
    for (int n = 0; n < builder::core::base_address_count; ++n) {
        const diag::core::BarSizing sized =
            diag::core::size_base_address(m, at, diag::core::base_address_offset(n));
        const BarShape shape = read_shape(sized);
        if (image != nullptr) {
            if (const auto differs = shape_difference(shape, asked_shape(n, image->base_address[static_cast<std::size_t>(n)]))) {
                return failed_check(id, bar_name(n) + ": " + *differs);
            }
        } else if (n == 0 && (shape.kind == BarShape::Kind::disabled || shape.size != operation_register_bytes)) {
            // Without an image only BADR0 has a required shape; the other registers may have any
            // size or none, but still go through the placement checks below.
            return failed_check(id, bar_name(0) + ": " + shape_words(shape) + ", the operation registers take " +
                                        size_words(operation_register_bytes));
        }
        const std::uint32_t address = sized.value & (sized.io_space() ? ~std::uint32_t{3} : ~std::uint32_t{0xF});
        // Gets the register's value with its type bits, which tell I/O from memory, and not the
        // masked address.
        if (n == 0 && !builder::core::locate_operation_registers(sized.value)) {
            return failed_check(id, text("BADR0: memory at %08Xh, where the operation registers cannot be reached "
                                         "(memory from A0000h to FFFC0h, or I/O)",
                                         address));
        }
        // A region must lie on a multiple of its size: 64 KB at D8000h leaves a remainder of 8000h
        // and fails. The disabled test must come first, as its size of 0 would be a division by
        // zero.
        if (shape.kind != BarShape::Kind::disabled && shape.size <= 0x80000000u && address % shape.size != 0) {
            return failed_check(id, bar_name(n) + text(": address %08Xh is not a multiple of its size", address));
        }
        // The sum is made in 64 bits, so it cannot wrap. 64 KB at F0000h ends exactly at 100000h
        // and passes; at 100000h it fails.
        if (shape.below_1mb && address + shape.size > 0x100000) {
            return failed_check(id, bar_name(n) + text(": below 1 MB, but placed at %08Xh", address));
        }
        if (!found.empty()) found += ", ";
        found += bar_name(n) + " " + shape_words(shape);
    }
    return passed(id, found);
}

std::string register_tests_barred(const diag::core::Board& board) {
    if (board.badr0_kind() == diag::core::SpaceKind::io) return {};
    return text("BADR0 is memory at %08Xh; the tests reach the operation registers through I/O ports",
                board.badr0 & ~std::uint32_t{0xF});
}

CheckResult check_omb_test_1(machine::Machine& m, const diag::core::Board& board) {
    const diag::core::OmbTest1Result result = diag::core::run_omb_test_1(m, board);
    const CheckId id = CheckId::omb_test_1;
    // first_failure gives null when every byte was right. Passes count from 0 and are shown from
    // 1.
    if (const diag::core::MailboxByteCheck* c = result.first_failure()) {
        return failed_check(id, text("byte %d of OMB%d (pass %d): MBEF %08X, expected %08X (%u of %zu bytes wrong)",
                                     c->lane, c->mailbox, c->pass + 1, c->mbef, c->expected, result.errors(),
                                     result.checks.size()));
    }
    return passed(id, std::to_string(result.checks.size()) + " mailbox bytes, each flag right");
}

CheckResult check_omb_test_2(machine::Machine& m, const diag::core::Board& board) {
    const diag::core::OmbTest2Result result = diag::core::run_omb_test_2(m, board);
    const CheckId id = CheckId::omb_test_2;
    if (result.failed()) {
        // The last check made is reported as the failing one, which relies on the run ending at
        // its first failure.
        const diag::core::MailboxWordCheck& c = result.checks.back();
        return failed_check(id, text("OMB%d (pass %d): MBEF %08X, expected %08X", c.mailbox, c.pass + 1, c.mbef,
                                     c.expected));
    }
    return passed(id, std::to_string(result.checks.size()) + " mailbox double words, each with its four flags");
}

}  // namespace t720x
