#include "diag/core/chip_search.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "build_settings.h"
#include "posix/file_descriptor.h"
#include "posix/whole_io.h"

namespace diag::core {

namespace {

// A character's value as a hexadecimal digit. Characters are not checked:
// anything up to "9" gives its low four bits, anything above wraps round.
std::uint16_t digit_value(std::uint8_t ch) {
    int value;
    if (ch <= '9') {
        value = ch & 0x0F;
    } else if (ch <= 'F') {
        value = (ch - 0x37) & 0x0F;
    } else {
        value = (ch - 0x57) & 0x0F;
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t four_digits(const std::uint8_t* digits) {
    std::uint16_t value = 0;
    for (int i = 0; i < 4; ++i) value = static_cast<std::uint16_t>(value << 4 | digit_value(digits[i]));
    return value;
}

// Only a regular file is read: a device or a FIFO of that name gives no IDs.
bool read_id_bytes(int fd, std::array<std::uint8_t, id_file_length>& bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return posix::read_all(fd, bytes.data(), bytes.size()).ok();
}

}  // namespace

ChipIds default_chip_ids() { return {settings::maker_vendor_id, settings::default_device_id}; }

ChipIds ids_from_file_bytes(const std::array<std::uint8_t, id_file_length>& bytes) {
    return {four_digits(&bytes[0]), four_digits(&bytes[5])};
}

IdFile read_id_file(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO of that name from waiting for a
    // writer (which would hang the program before its first screen);
    // O_NOCTTY keeps a terminal from becoming ours.
    const posix::Result<posix::FileDescriptor> file = posix::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!file) return {IdFileStatus::missing, {}};
    std::array<std::uint8_t, id_file_length> bytes{};
    if (!read_id_bytes(file->get(), bytes)) return {IdFileStatus::unreadable, {}};
    return {IdFileStatus::read, ids_from_file_bytes(bytes)};
}

FindResult find_chip(machine::Machine& m, ChipIds ids, std::uint16_t index) {
    return find_pci_device(m, ids.device_id, ids.vendor_id, index);
}

}  // namespace diag::core
