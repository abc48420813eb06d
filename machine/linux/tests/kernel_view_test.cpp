// Reading what the kernel says: resource tables, device names, port claims,
// capabilities and lockdown, as sysfs and procfs write them.
#include "machine/linux/kernel_view.h"

#include <gtest/gtest.h>

namespace machine::linux_hw {
namespace {

TEST(KernelView, ResourceTableTakesTheRegistersAndTheRomAndLeavesTheBridgeWindows) {
    // Each line is start, end and flags, and its position is the resource's number: 0 to 5 are the
    // address registers, 6 the ROM. The eighth line is a bridge window and has no place in the
    // table. The end is inclusive, so FE900000h-FE91FFFFh is 20000h bytes.
    const auto table = parse_resource_table(
        "0x00000000fe900000 0x00000000fe91ffff 0x0000000000040200\n"
        "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
        "0x000000000000e000 0x000000000000e01f 0x0000000000040101\n"
        "0x0000004000100000 0x000000400017ffff 0x0000000000140204\n"
        "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
        "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
        "0x00000000000c0000 0x00000000000dffff 0x0000000000046200\n"
        "0x000000000000d000 0x000000000000dfff 0x0000000000000101\n");
    ASSERT_TRUE(table) << table.error();
    const ResourceTable& t = *table;
    EXPECT_TRUE(t[0].memory());
    EXPECT_EQ(t[0].size(), 0x20000u);
    EXPECT_EQ(t[1].size(), 0u);
    EXPECT_FALSE(t[1].placed());
    EXPECT_TRUE(t[2].io());
    EXPECT_EQ(t[2].size(), 0x20u);
    EXPECT_TRUE(t[2].contains(0xE01C, 0xE01F));
    // The first port, E01Eh, lies inside and the last, E021h, does not: both ends must fit.
    EXPECT_FALSE(t[2].contains(0xE01E, 0xE021)) << "an access running past the end";
    EXPECT_EQ(t[3].size(), 0x80000u);
    EXPECT_EQ(t[expansion_rom_resource].start, 0xC0000u);

    // Fewer lines than the table has entries is no error; the entries without a line stay empty,
    // with size 0.
    const auto short_table = parse_resource_table("0x000000000000e000 0x000000000000e01f 0x0000000000040101\n");
    ASSERT_TRUE(short_table);
    EXPECT_EQ((*short_table)[0].size(), 0x20u);
    EXPECT_EQ((*short_table)[6].size(), 0u);
}

TEST(KernelView, MalformedResourceLinesAreRefusedWithTheirLine) {
    // In turn: too few fields, too many, no numbers, and a bad line after a good one, which must
    // fail the whole table rather than return its first part.
    for (const char* text : {"0x1000 0x1fff\n", "0x1000 0x1fff 0x200 0x5\n", "one two three\n",
                             "0x0 0x0 0x0\n0x1000 0x1fff zz\n"}) {
        SCOPED_TRACE(text);
        const auto table = parse_resource_table(text);
        EXPECT_FALSE(table);
        // Finding the text at position 0 makes this a test of how the message begins.
        EXPECT_EQ(table.error().rfind("line ", 0), 0u) << table.error();
    }
}

TEST(KernelView, ARangeTheKernelCouldNotPlaceKeepsItsSizeButIsNotWhereTheFunctionDecodes) {
    // Size and placing are separate answers: 0-FFFFh with the unset flag still has 10000h bytes,
    // which sizing needs, but must not be used as an address. Without an I/O or memory flag the
    // size is 0, even for 1000h-1FFFh.
    struct Case {
        KernelResource r;
        std::uint64_t size;
        bool placed;
    } cases[] = {
        {{0xFEB00000, 0xFEB0FFFF, 0x40200}, 0x10000, true},
        {{0, 0xFFFF, 0x20040200}, 0x10000, false},      // unset: start 0, end size - 1
        {{0xE000, 0xE0FF, 0x10040101}, 0x100, false},   // disabled
        {{0, 0, 0}, 0, false},                           // no register
        {{0x1000, 0x1FFF, 0}, 0, false},                 // neither I/O nor memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r.flags);
        EXPECT_EQ(c.r.size(), c.size);
        EXPECT_EQ(c.r.placed(), c.placed);
    }
}

TEST(KernelView, SysfsNamesGiveDomainBusAndDeviceFunction) {
    // The device and function are packed as device * 8 + function: 1f.7 gives FFh and 01.2 gives
    // 0Ah. A device above 1Fh or a function above 7 is refused, as is a missing domain or a bus of
    // one digit; a domain may have five digits.
    struct Case {
        const char* name;
        bool valid;
        std::uint32_t domain;
        std::uint8_t bus, devfn;
    } cases[] = {
        {"0000:00:00.0", true, 0, 0, 0x00},     {"0000:03:1f.7", true, 0, 3, 0xFF},
        {"0001:ff:01.2", true, 1, 0xFF, 0x0A},  {"10000:00:02.0", true, 0x10000, 0, 0x10},
        {"0000:00:20.0", false, 0, 0, 0},       {"0000:00:01.8", false, 0, 0, 0},
        {"0000:0:01.0", false, 0, 0, 0},        {"00:01.0", false, 0, 0, 0},
        {"0000:00:01", false, 0, 0, 0},         {"pci0000:00", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_sysfs_name(c.name);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(parsed->domain, c.domain);
        EXPECT_EQ(parsed->at.bus, c.bus);
        EXPECT_EQ(parsed->at.devfn, c.devfn);
        // Turning the parts back into text must give the same name, which also checks the zero
        // padding and the five-digit domain.
        EXPECT_EQ(sysfs_name(parsed->domain, parsed->at), c.name);
    }
}

TEST(KernelView, PortClaimsAreWhatDriversHoldNotTheBusWindows) {
    // The bus window 0000-0CF7h covers port 300h, so keeping such windows would make every fixed
    // port look claimed. Depth does not matter: a device and the driver below it both count, even
    // for the same range. Lines that do not parse are passed over without losing the others.
    const auto claims = parse_port_claims(
        "0000-0cf7 : PCI Bus 0000:00\n"
        "  0000-001f : dma1\n"
        "  0300-031f : someisa\n"
        "0cf8-0cff : PCI conf1\n"
        "0d00-ffff : PCI Bus 0000:00\n"
        "  e000-efff : PCI Bus 0000:03\n"
        "    e000-e03f : 0000:03:00.0\n"
        "      e000-e03f : e1000e\n"
        "garbage line\n"
        "zzzz-0001 : broken\n");
    std::vector<std::string> owners;
    for (const PortClaim& c : claims) owners.push_back(c.owner);
    EXPECT_EQ(owners, (std::vector<std::string>{"dma1", "someisa", "PCI conf1", "0000:03:00.0", "e1000e"}));
    EXPECT_EQ(claims[1].first, 0x300u);
    EXPECT_EQ(claims[1].last, 0x31Fu);
}

TEST(KernelView, CapabilitiesAndLockdownAreRead) {
    // CapPrm comes first with another value, so the result shows that the line is picked by its
    // label. Without a CapEff line there is no value at all, which differs from a set of 0.
    EXPECT_EQ(parse_effective_capabilities("Name:\tx\nCapPrm:\t0000000000000001\nCapEff:\t000001fffeffffff\n"),
              0x000001fffeffffffULL);
    EXPECT_EQ(parse_effective_capabilities("Name:\tx\n"), std::nullopt);
    // The brackets mark the mode in force, wherever it stands in the list; an empty text gives an
    // empty mode, not "none".
    EXPECT_EQ(parse_lockdown_mode("none integrity [confidentiality]\n"), "confidentiality");
    EXPECT_EQ(parse_lockdown_mode("[none] integrity confidentiality\n"), "none");
    EXPECT_EQ(parse_lockdown_mode(""), "");
}

}  // namespace
}  // namespace machine::linux_hw
