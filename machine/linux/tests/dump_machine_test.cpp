// The PCI BIOS over dumps: one taken with `lspci -x` on a virtual PC, and
// small ones of our own. A dump machine changes nothing and has no ports,
// memory or bus-master buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "machine/linux/linux_machine.h"
#include "machine/linux/tests/sysfs_tree.h"
#include "machine/tests/bios_registers.h"
#include "testing/temp_folder.h"

namespace machine::linux_hw {
namespace {

using testing::config_space;
using testing::ConfigBytes;
using testing::put32;
namespace pci = machine::pci;

const std::filesystem::path virtual_pc_dump = std::filesystem::path(LINUX_TEST_DATA) / "virtual_pc.lspci-x";

// Packs the device into bits 3 to 7 and the function into bits 0 to 2, as the BIOS calls take
// them: dev(0x1F, 3) is FBh.
constexpr std::uint8_t dev(unsigned device, unsigned function = 0) {
    return static_cast<std::uint8_t>(device << 3 | function);
}

// One function of a dump, in the text lspci -x writes: a heading line and
// the first 64 bytes, sixteen to a line.
std::string dump_entry(const std::string& name, const ConfigBytes& config) {
    std::string text = name + " Some device: Some maker\n";
    for (unsigned row = 0; row < 64; row += 16) {
        // Eight bytes hold either piece: a row label such as "30:" or a space and two hex digits,
        // each with its closing zero.
        char line[8];
        std::snprintf(line, sizeof line, "%02x:", row);
        text += line;
        for (unsigned i = 0; i < 16; ++i) {
            std::snprintf(line, sizeof line, " %02x", config[row + i]);
            text += line;
        }
        text += "\n";
    }
    // The blank line ends the entry, so that several can be joined into one dump.
    return text + "\n";
}

class DumpMachine : public ::testing::Test {
protected:
    // A failed open is recorded as a test failure but does not stop the test; the caller gets null
    // and has to assert before using the machine.
    std::unique_ptr<Machine> open(const std::filesystem::path& file) {
        auto m = open_dump_machine(file, notes);
        EXPECT_TRUE(m) << m.error();
        return m ? std::move(*m) : nullptr;
    }
    std::unique_ptr<Machine> open_text(const std::string& text) {
        const std::filesystem::path file = temp.path() / "pc.dump";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before open reads it. A second call in one test overwrites the first dump.
        std::ofstream(file) << text;
        return open(file);
    }
    // Runs one BIOS call and returns the registers as it left them. For configuration reads and
    // writes, ebx carries the bus in its high byte and the device and function in its low byte,
    // and edi the register; for searches esi is the index of the match wanted.
    static Regs call(Machine& m, std::uint8_t function, std::uint32_t ebx = 0, std::uint32_t ecx = 0,
                     std::uint32_t edx = 0, std::uint32_t esi = 0, std::uint32_t edi = 0) {
        Regs r = machine::testing::bios_registers(function, ebx, ecx, edx, esi, edi);
        m.pci_bios(r);
        return r;
    }

    test_support::TempFolder temp;
    std::ostringstream notes;
};

TEST_F(DumpMachine, TheVirtualPcsDumpAnswersAsItsBiosWould) {
    auto m = open(virtual_pc_dump);
    ASSERT_TRUE(m);
    const Regs check = call(*m, pci::installation_check);
    EXPECT_FALSE(check.carry);
    EXPECT_EQ(check.ah(), 0x00);
    EXPECT_EQ(check.edx, pci::signature);
    EXPECT_EQ(check.al(), 0x01) << "configuration mechanism 1";
    EXPECT_EQ(check.bx(), 0x0210) << "interface level 2.10";
    EXPECT_EQ(check.cl(), 0x00) << "the last bus";

    // The index counts matches from 0: class FFFF00h has three, so index 2 is the last, at device
    // 5, and index 3 gives 86h, not found. Vendor FFFFh is what an empty slot reads, so asking for
    // it is an error of its own, 83h, not a failed search.
    struct Find {
        std::uint8_t function;
        std::uint32_t ecx, edx, esi;
        std::uint8_t status, devfn;
    } finds[] = {
        {pci::find_class_code, 0x020000, 0, 0, 0x00, dev(3)},   // network
        {pci::find_class_code, 0x018000, 0, 0, 0x00, dev(2)},   // other mass storage
        {pci::find_class_code, 0x060000, 0, 0, 0x00, dev(0)},   // host bridge
        {pci::find_class_code, 0xFFFF00, 0, 0, 0x00, dev(1)},   // three unassigned-class functions
        {pci::find_class_code, 0xFFFF00, 0, 2, 0x00, dev(5)},
        {pci::find_class_code, 0xFFFF00, 0, 3, 0x86, 0},
        {pci::find_class_code, 0x010000, 0, 0, 0x86, 0},
        {pci::find_device, 0x1045, 0x1AF4, 0, 0x00, dev(1)},
        {pci::find_device, 0x0D57, 0x8086, 0, 0x00, dev(0)},
        {pci::find_device, 0x1041, 0x1AF4, 1, 0x86, 0},
        {pci::find_device, 0x7200, 0x4B4C, 0, 0x86, 0},
        {pci::find_device, 0xFFFF, 0xFFFF, 0, 0x83, 0},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(f.ecx * 100 + f.esi);
        // bx starts with a marker, ABCDh, so that a failed search can be seen to leave it alone,
        // while a hit replaces it with bus 0 and the function's number.
        const Regs r = call(*m, f.function, 0xABCD, f.ecx, f.edx, f.esi);
        EXPECT_EQ(r.ah(), f.status);
        EXPECT_EQ(r.carry, f.status != 0);
        EXPECT_EQ(r.bx(), f.status == 0 ? f.devfn : 0xABCD);
    }
    // The vendor is the low word, 1AF4h, and the subsystem's device the high word, 1045h.
    EXPECT_EQ(call(*m, pci::read_config_dword, dev(1), 0, 0, 0, 0x2C).ecx, 0x10451AF4u) << "subsystem IDs";
    EXPECT_EQ(call(*m, pci::read_config_dword, dev(3), 0, 0, 0, 0x10).ecx, 0x00100004u);
    EXPECT_EQ(call(*m, pci::read_config_dword, dev(3), 0, 0, 0, 0x40).ecx, 0xFFFFFFFFu) << "past what lspci -x shows";
    EXPECT_EQ(call(*m, pci::read_config_word, dev(9), 0, 0, 0, 0x00).cx(), 0xFFFF) << "an empty slot";
    // A word must start at an even register, so 01h is refused with 87h. The next call uses a
    // function number the BIOS does not have and gets 81h.
    EXPECT_EQ(call(*m, pci::read_config_word, dev(3), 0, 0, 0, 0x01).ah(), 0x87);
    EXPECT_EQ(call(*m, 0x04).ah(), 0x81);
    EXPECT_EQ(notes.str(), "") << "domain 0 only: nothing to say";
}

TEST_F(DumpMachine, WritesChangeNothingAndThereAreNoPortsMemoryOrBuffer) {
    auto m = open(virtual_pc_dump);
    ASSERT_TRUE(m);
    // The call reports success although nothing is stored, so a caller that checks only the status
    // sees no error; the read after it shows the old value.
    const Regs write = call(*m, pci::write_config_dword, dev(3), 0xFFFFFFFF, 0, 0, 0x10);
    EXPECT_EQ(write.ah(), 0x00);
    EXPECT_FALSE(write.carry);
    EXPECT_EQ(call(*m, pci::read_config_dword, dev(3), 0, 0, 0, 0x10).ecx, 0x00100004u);
    // Zero is written here and all ones above, so neither clearing nor setting bits gets through:
    // the command register still reads 0406h.
    call(*m, pci::write_config_word, dev(3), 0, 0, 0, 0x04);
    EXPECT_EQ(call(*m, pci::read_config_word, dev(3), 0, 0, 0, 0x04).cx(), 0x0406);
    // A zero is written first, so all ones read back show that nothing kept it. The byte at D0000h
    // is tested in the same way.
    m->out32(0x300, 0);
    EXPECT_EQ(m->in8(0x300), 0xFF);
    EXPECT_EQ(m->in16(0xCFC), 0xFFFF);
    EXPECT_EQ(m->in32(0x718), 0xFFFFFFFFu);
    m->poke8(0xD0000, 0);
    EXPECT_EQ(m->peek8(0xD0000), 0xFF);
    EXPECT_EQ(m->dma_buffer(255).data, nullptr);
    EXPECT_EQ(m->free_memory(), machine::default_free_memory);
}

TEST_F(DumpMachine, BusesFunctionsAndDomainsOfADumpOfOurOwn) {
    ConfigBytes multi = config_space(0x8086, 0x2918, 0x060100);
    // Bit 7 of the header type marks a multi-function device. Device 1Fh has it, so its function 3
    // is found; device 3 lacks it, so its function 2 stays hidden though the dump lists it.
    multi[0x0E] = 0x80;
    ConfigBytes single = config_space(0x8086, 0x2930, 0x0C0500);
    const ConfigBytes twin = config_space(0x5A11, 0x0042, 0x020000);
    // The functions in domains 1 and 2 carry the same IDs as the twins, so one that leaked into
    // domain 0 would turn up as a further match.
    const ConfigBytes elsewhere = config_space(0x5A11, 0x0042, 0x020000);
    auto m = open_text(dump_entry("00:1f.0", multi) + dump_entry("00:1f.3", twin) + dump_entry("02:00.0", twin) +
                       dump_entry("00:03.0", single) + dump_entry("00:03.2", twin) +
                       dump_entry("0001:05:00.0", elsewhere) + dump_entry("0002:00:00.0", elsewhere));
    ASSERT_TRUE(m);
    // The answer is 2 and not 5, because bus 5 occurs in domain 1 only.
    EXPECT_EQ(call(*m, pci::installation_check).cl(), 2) << "the highest bus of domain 0";
    struct Case {
        std::uint16_t index;
        std::uint8_t status, bus, devfn;
    } cases[] = {
        {0, 0x00, 0, dev(0x1F, 3)},  // behind a multi-function header
        {1, 0x00, 2, dev(0)},        // on the next bus; 00:03.2 sits behind a single-function header
        {2, 0x86, 0, 0},             // domains 1 and 2 are not reached
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const Regs r = call(*m, pci::find_device, 0, 0x0042, 0x5A11, c.index);
        EXPECT_EQ(r.ah(), c.status);
        // A failed search gives no location, so the bus and function are compared for hits only.
        if (c.status == 0) {
            EXPECT_EQ(r.bh(), c.bus);
            EXPECT_EQ(r.bl(), c.devfn);
        }
    }
    // The search by class skips and orders in the same way: index 0 is 00:1f.3, so index 1 is on
    // bus 2.
    EXPECT_EQ(call(*m, pci::find_class_code, 0, 0x020000, 0, 1).bh(), 2);
    EXPECT_EQ(call(*m, pci::read_config_word, 0x0500, 0, 0, 0, 0).cx(), 0xFFFF) << "bus 5 is domain 1's";
    // The whole text is compared, so the note must come once, with both domains in one line, not
    // once for each function left out.
    EXPECT_EQ(notes.str(), "T720X_MACHINE=linux:dump=" + (temp.path() / "pc.dump").string() +
                               ": only PCI domain 0 is reached, as through a PCI BIOS; the functions of domains "
                               "0001, 0002 are left out\n");
}

TEST_F(DumpMachine, AnEmptyDumpHasNoFunctionsAndAMissingOneIsNamed) {
    // A dump with no text is still a valid machine. Its last bus is 0, the same as for a PC with
    // one bus, so only a search tells that nothing is there.
    auto empty = open_text("");
    ASSERT_TRUE(empty);
    const Regs check = call(*empty, pci::installation_check);
    EXPECT_EQ(check.cl(), 0);
    EXPECT_EQ(call(*empty, pci::find_class_code, 0, 0x060000).ah(), 0x86);

    const std::filesystem::path missing = temp.path() / "nothing.dump";
    const auto m = open_dump_machine(missing, notes);
    ASSERT_FALSE(m);
    // The path stands twice: first as part of the setting the user gave, then in front of the
    // system's reason.
    EXPECT_EQ(m.error(), "T720X_MACHINE=linux:dump=" + missing.string() + ": " + missing.string() + ": " +
                             std::strerror(ENOENT));
}

// libpci would wait for ever on a FIFO and take a directory or a device for
// an empty dump: each is refused for what it is, before libpci opens it.
TEST_F(DumpMachine, WhatIsNoRegularFileIsRefusedForWhatItIs) {
    const std::filesystem::path fifo = temp.path() / "pc.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The test above accepts an empty regular file, so a refusal here has to come from the kind of
    // file, not from its having no content.
    const struct {
        std::filesystem::path file;
        const char* kind;
    } cases[] = {{fifo, "a FIFO"}, {temp.path(), "a directory"}, {"/dev/null", "a character device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto m = open_dump_machine(c.file, notes);
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error(), "T720X_MACHINE=linux:dump=" + c.file.string() + ": " + c.file.string() + ": is " +
                                 c.kind + ", not an lspci -x dump");
    }
}

}  // namespace
}  // namespace machine::linux_hw
