// The shadow of a guarded function: what its registers read back after
// writes, as the device would answer, without the device being asked.
#include "machine/linux/config_shadow.h"

#include <gtest/gtest.h>

namespace machine::linux_hw {
namespace {

// Stores the value lowest byte first, as configuration space does: 72004B4Ch at 00h puts 4Ch in
// h[0] and 72h in h[3].
void put(ConfigHeader& h, unsigned reg, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) h[reg + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The device's registers: its header, and zeros above it.
std::uint32_t live(const ConfigHeader& h, unsigned reg, unsigned width) {
    if (reg >= h.size()) return 0;
    std::uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= std::uint32_t{h[reg + i]} << (8 * i);
    return v;
}

// A shadow over a device that keeps answering from `header`.
struct Shadowed {
    ConfigHeader header{};
    std::unique_ptr<ConfigShadow> shadow;

    // Must run before the first read or write, since the shadow is null until then. Writes in the
    // tests go to the shadow alone; the header keeps its bytes, so a changed read can only come
    // from the overlay.
    void open(const ResourceTable& resources) { shadow = std::make_unique<ConfigShadow>(header, resources); }
    std::uint32_t read(std::uint8_t reg, unsigned width = 4) const {
        return shadow->overlay(reg, width, live(header, reg, width));
    }
};

TEST(ConfigShadow, SizingAnAddressRegisterReadsTheMaskOfItsKernelRangeAndWritingItBackRestoresIt) {
    // The expected mask is the complement of size - 1 with the type bits put back.
    // FEB00000h-FEB1FFFFh is 20000h bytes, so FFFE0000h; 40h ports give FFFFFFC0h plus the I/O
    // bit, FFFFFFC1h. For 8 GB the 64-bit mask is FFFFFFFE00000000h: the low register shows only
    // its type bits, 0Ch, and the high one FFFFFFFEh. With no size from the kernel the register
    // keeps its value.
    struct Case {
        const char* name;
        std::uint32_t value;        // the register at 10h
        std::uint32_t high;         // at 14h
        KernelResource resource;
        std::uint32_t sized;        // after writing all ones to 10h
        std::uint32_t high_sized;   // after writing all ones to 14h as well: the high half, or register 1
    } cases[] = {
        {"32-bit memory", 0xFEB00000, 0, {0xFEB00000, 0xFEB1FFFF, 0x40200}, 0xFFFE0000, 0},
        {"prefetchable memory", 0xD0000008, 0, {0xD0000000, 0xD7FFFFFF, 0x42208}, 0xF8000008, 0},
        {"64-bit memory", 0x00100004, 0x40, {0x4000100000, 0x400017FFFF, 0x140204}, 0xFFF80004, 0xFFFFFFFF},
        {"64-bit memory of 8 GB", 0x0000000C, 0x4, {0x400000000, 0x5FFFFFFFF, 0x14220C}, 0x0000000C, 0xFFFFFFFE},
        {"I/O", 0x0000E001, 0, {0xE000, 0xE03F, 0x40101}, 0xFFFFFFC1, 0},
        {"no register", 0x00000000, 0, {0, 0, 0}, 0x00000000, 0},
        {"a size the kernel does not give", 0xFEB00000, 0, {0, 0, 0}, 0xFEB00000, 0},
        {"unplaced, size kept", 0x00000000, 0, {0, 0xFFF, 0x20040200}, 0xFFFFF000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shadowed s;
        put(s.header, 0x10, c.value);
        put(s.header, 0x14, c.high);
        ResourceTable resources{};
        resources[0] = c.resource;
        s.open(resources);
        EXPECT_EQ(s.read(0x10), c.value) << "nothing written yet";
        s.shadow->write(0x10, 4, 0xFFFFFFFF);
        EXPECT_EQ(s.read(0x10), c.sized);
        // Only a 64-bit range has its high half here. In the other cases 14h is a register of its
        // own with an empty resource, so it still reads 0 after all ones.
        s.shadow->write(0x14, 4, 0xFFFFFFFF);
        EXPECT_EQ(s.read(0x14), c.high_sized);
        // Both halves are put back before either is checked, as a driver does after sizing.
        s.shadow->write(0x10, 4, c.value);
        s.shadow->write(0x14, 4, c.high);
        EXPECT_EQ(s.read(0x10), c.value);
        EXPECT_EQ(s.read(0x14), c.high);
    }
}

TEST(ConfigShadow, PartWritesToAnAddressRegisterKeepItsTypeBits) {
    Shadowed s;
    put(s.header, 0x10, 0xFEB00000);
    ResourceTable resources{};
    resources[0] = {0xFEB00000, 0xFEB0FFFF, 0x40200};
    s.open(resources);
    // Register 12h is the upper half of the one at 10h, so this sets address bits 16 to 31 and
    // leaves the lower half alone. A 64 KB range decodes just those bits, which gives FFFF0000h.
    s.shadow->write(0x12, 2, 0xFFFF);
    EXPECT_EQ(s.read(0x10), 0xFFFF0000u);
    s.shadow->write(0x10, 1, 0xFF);
    EXPECT_EQ(s.read(0x10), 0xFFFF0000u) << "the low bits of a 64 KB range are not address bits";
    EXPECT_EQ(s.read(0x12, 2), 0xFFFFu);
}

TEST(ConfigShadow, ReadOnlyRegistersStayAsTheDeviceHasThemAndTheRestTakeWhatIsWritten) {
    Shadowed s;
    put(s.header, 0x00, 0x72004B4C);
    put(s.header, 0x04, 0x02900007);
    put(s.header, 0x08, 0xFF000001);
    put(s.header, 0x0C, 0x00804010);
    put(s.header, 0x2C, 0x00011AF4);
    put(s.header, 0x3C, 0x0000010B);
    // With an empty resource table the device has no address registers, so the one at 10h must
    // stay 0 through the writes below.
    s.open({});
    // One pattern goes to the whole header, so each register's mix of old and new bytes shows
    // which of them are writable. At 0Ch the bytes 10h, 40h, 80h, 00h become A5h, A5h, 80h, A5h:
    // only the header type at 0Eh holds.
    for (std::uint8_t reg = 0; reg < 0x40; reg += 4) s.shadow->write(reg, 4, 0xA5A5A5A5);
    EXPECT_EQ(s.read(0x00), 0x72004B4Cu) << "IDs";
    EXPECT_EQ(s.read(0x04), 0x0290A5A5u) << "command takes it, status does not";
    EXPECT_EQ(s.read(0x08), 0xFF000001u) << "class code and revision";
    EXPECT_EQ(s.read(0x0C), 0xA580A5A5u) << "header type stays, BIST, latency and line size take it";
    EXPECT_EQ(s.read(0x2C), 0x00011AF4u) << "subsystem IDs";
    EXPECT_EQ(s.read(0x3C), 0xA5A501A5u) << "interrupt pin stays, line, grant and latency take it";
    EXPECT_EQ(s.read(0x10), 0x00000000u) << "an address register the device lacks";
    s.shadow->write(0x80, 1, 0x5A);
    EXPECT_EQ(s.read(0x80, 1), 0x5Au) << "device-specific registers take it";
    EXPECT_EQ(s.read(0x81, 1), 0x00u);
}

TEST(ConfigShadow, ABridgeHeaderHasTwoAddressRegistersAndItsRomAt38h) {
    Shadowed s;
    put(s.header, 0x08, 0x06040001);
    // The low seven bits hold the header layout, 1 for a bridge; bit 7 only marks a multi-function
    // device and must not hide the layout.
    s.header[0x0E] = 0x81;
    put(s.header, 0x10, 0xFE000000);
    put(s.header, 0x18, 0x00020100);
    put(s.header, 0x38, 0x00000000);
    ResourceTable resources{};
    resources[0] = {0xFE000000, 0xFE003FFF, 0x40200};
    resources[expansion_rom_resource] = {0xFE100000, 0xFE10FFFF, 0x46200};
    s.open(resources);
    s.shadow->write(0x10, 4, 0xFFFFFFFF);
    s.shadow->write(0x18, 4, 0xFFFFFFFF);
    s.shadow->write(0x38, 4, 0xFFFFFFFF);
    // In a device's header 30h is the ROM register; in a bridge's it is a plain one, so all ones
    // come back unmasked although a ROM range is given.
    s.shadow->write(0x30, 4, 0xFFFFFFFF);
    EXPECT_EQ(s.read(0x10), 0xFFFFC000u);
    EXPECT_EQ(s.read(0x18), 0xFFFFFFFFu) << "bus numbers are plain registers here";
    EXPECT_EQ(s.read(0x38), 0xFFFF0001u) << "ROM: address bits and the enable bit";
    EXPECT_EQ(s.read(0x30), 0xFFFFFFFFu) << "I/O limit upper half";
}

TEST(ConfigShadow, ADevicesRomRegisterSizesFromTheKernelsRomRange) {
    Shadowed s;
    put(s.header, 0x30, 0xFEA00000);
    ResourceTable resources{};
    resources[expansion_rom_resource] = {0xFEA00000, 0xFEA1FFFF, 0x46200};
    s.open(resources);
    // Bit 0 is the enable bit and is written as 0, so only the mask of the 20000h-byte range comes
    // back. The next write sets the bit, and it is kept along with the address.
    s.shadow->write(0x30, 4, 0xFFFFFFFE);
    EXPECT_EQ(s.read(0x30), 0xFFFE0000u);
    s.shadow->write(0x30, 4, 0xFEA00001);
    EXPECT_EQ(s.read(0x30), 0xFEA00001u);
}

}  // namespace
}  // namespace machine::linux_hw
