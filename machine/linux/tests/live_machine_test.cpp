// The live machine on a copied sysfs tree: what a kernel driver owns, the
// bridges and the firmware's display are never written, the board is; ports
// and memory go where they belong; missing rights are named at opening.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "machine/linux/bus_master_memory.h"
#include "machine/linux/linux_machine.h"
#include "machine/linux/tests/sysfs_tree.h"
#include "machine/tests/bios_registers.h"
#include "testing/temp_folder.h"

namespace machine::linux_hw {
namespace {

using testing::add_usual_pc;
using testing::config_space;
using testing::PortAccess;
using testing::RecordingPorts;
using testing::SysfsTree;
namespace pci = machine::pci;

// Packs a function's address as the PCI BIOS takes it in BX: bus in the high byte, then five bits
// of device and three of function. Device 1Eh on bus 0 is 00F0h, device 0 on bus 1 is 0100h.
constexpr std::uint32_t bus_devfn(unsigned bus, unsigned device, unsigned function = 0) {
    return bus << 8 | device << 3 | function;
}

// The functions of add_usual_pc other than the board. The first two have no driver bound, so the
// guard cannot rest on drivers alone.
const char* const guarded[] = {"0000:00:00.0", "0000:00:01.0", "0000:00:02.0", "0000:00:1e.0", "0000:01:00.0"};
const char* const board = "0000:00:05.0";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Builds a fresh usual PC for each test and opens the machine on it. A test changes the tree's
// files before opening or while the machine runs, then looks at the files, the port log and the
// notes.
class LiveMachine : public ::testing::Test {
protected:
    LiveMachine() : tree(temp.path()) { add_usual_pc(tree); }

    // Returns a refusal to the test instead of failing on it. Files may be changed between calls,
    // but `ports` and `notes` are shared and keep what earlier attempts left.
    posix::Result<std::unique_ptr<Machine>> try_open(PhysicalAddressOf physical = {}) {
        return tree.open(ports, notes, std::move(physical));
    }
    // A failure is only recorded here and null returned, since a fatal assertion cannot stand in a
    // function that returns a value. Callers must ASSERT_TRUE the result before using it.
    std::unique_ptr<Machine> open(PhysicalAddressOf physical = {}) {
        auto m = try_open(std::move(physical));
        EXPECT_TRUE(m) << m.error();
        return m ? std::move(*m) : nullptr;
    }
    static Regs call(Machine& m, std::uint8_t function, std::uint32_t ebx = 0, std::uint32_t ecx = 0,
                     std::uint32_t edx = 0, std::uint32_t esi = 0, std::uint32_t edi = 0) {
        Regs r = machine::testing::bios_registers(function, ebx, ecx, edx, esi, edi);
        m.pci_bios(r);
        return r;
    }
    static std::uint32_t read32(Machine& m, std::uint32_t at, std::uint8_t reg) {
        return call(m, pci::read_config_dword, at, 0, 0, 0, reg).ecx;
    }
    // Success is expected of guarded functions too: the BIOS reports no error when a write goes no
    // further than the shadow.
    static void write32(Machine& m, std::uint32_t at, std::uint8_t reg, std::uint32_t value) {
        EXPECT_EQ(call(m, pci::write_config_dword, at, value, 0, 0, reg).ah(), 0x00);
    }

    // Must stay declared before `tree`, whose constructor builds its files in this folder.
    test_support::TempFolder temp;
    SysfsTree tree;
    // Shared with the RecordingPorts inside each machine opened, so the log can be read while the
    // machine lives and after it is gone.
    std::shared_ptr<std::vector<PortAccess>> ports = std::make_shared<std::vector<PortAccess>>();
    std::ostringstream notes;
};

// BX 0210h is version 2.10 in BCD, and CL is the last bus number, 1 for the bus behind the bridge.
// The searches give a function back in BX, packed as bus_devfn does.
TEST_F(LiveMachine, TheBiosSeesEveryBusOfTheTree) {
    auto m = open();
    ASSERT_TRUE(m);
    const Regs check = call(*m, pci::installation_check);
    EXPECT_EQ(check.al(), 0x01);
    EXPECT_EQ(check.bx(), 0x0210);
    EXPECT_EQ(check.cl(), 1);
    const Regs audio = call(*m, pci::find_class_code, 0, 0x040300);
    EXPECT_EQ(audio.ah(), 0x00);
    EXPECT_EQ(audio.bx(), bus_devfn(1, 0));
    const Regs chip = call(*m, pci::find_device, 0, 0x7200, 0x4B4C);
    EXPECT_EQ(chip.bx(), bus_devfn(0, 5));
    EXPECT_EQ(read32(*m, bus_devfn(0, 5), 0x10), 0x0000E001u);
    EXPECT_EQ(notes.str(), "");
}

// A program sizes a base register by writing all ones and reading back. For a guarded function the
// answer is worked out from the kernel's range: ~(size - 1) with the register's type bits kept. 32
// ports give FFFFFFE0h | 1 = FFFFFFE1h; 128 KB of 64-bit memory gives FFFE0000h | 4 = FFFE0004h. A
// base register without a range reads zero.
TEST_F(LiveMachine, GuardedFunctionsKeepTheirFilesAndAnswerSizingFromTheKernelsTable) {
    std::map<std::string, SysfsTree::Snapshot> before;
    for (const char* name : guarded) before[name] = tree.snapshot(name);
    auto m = open();
    ASSERT_TRUE(m);
    struct Case {
        std::uint32_t at;
        std::uint8_t reg;
        std::uint32_t sized;  // read back after all ones were written
    } cases[] = {
        {bus_devfn(0, 2), 0x10, 0xFFFE0004},  // 64-bit memory, 128 KB
        {bus_devfn(0, 2), 0x14, 0xFFFFFFFF},  // its high half
        {bus_devfn(0, 2), 0x18, 0xFFFFFFE1},  // 32 ports
        {bus_devfn(0, 2), 0x1C, 0xFFFFF000},  // 4 KB below 1 MB
        {bus_devfn(0, 2), 0x20, 0x00000000},  // no register
        {bus_devfn(0, 1), 0x10, 0xFF000008},  // 16 MB prefetchable
        {bus_devfn(0, 0), 0x10, 0x00000000},
        {bus_devfn(0, 0x1E), 0x18, 0xFFFFFFFF},  // a bridge's bus numbers: plain registers
        {bus_devfn(1, 0), 0x10, 0x00000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at * 0x100 + c.reg);
        const std::uint32_t original = read32(*m, c.at, c.reg);
        write32(*m, c.at, c.reg, 0xFFFFFFFF);
        EXPECT_EQ(read32(*m, c.at, c.reg), c.sized);
        write32(*m, c.at, c.reg, original);
        EXPECT_EQ(read32(*m, c.at, c.reg), original);
    }
    // What the programs read back is the shadow, decoding switched off.
    EXPECT_EQ(call(*m, pci::write_config_word, bus_devfn(0, 2), 0x0000, 0, 0, 0x04).ah(), 0x00);
    EXPECT_EQ(call(*m, pci::read_config_word, bus_devfn(0, 2), 0, 0, 0, 0x04).cx(), 0x0000);
    // The command word was just cleared, yet the status half of the same dword still reads 0010h,
    // the upper half of the 00100007h that config_space puts there.
    EXPECT_EQ(call(*m, pci::read_config_word, bus_devfn(0, 2), 0, 0, 0, 0x06).cx(), 0x0010) << "status, live";
    call(*m, pci::write_config_byte, bus_devfn(0, 0x1E), 0x5A, 0, 0, 0x80);
    EXPECT_EQ(call(*m, pci::read_config_byte, bus_devfn(0, 0x1E), 0, 0, 0, 0x80).cl(), 0x5A);
    // The machine is closed before the comparison, so a write made while closing would show as
    // well.
    m.reset();
    for (const char* name : guarded) EXPECT_TRUE(tree.snapshot(name) == before[name]) << name << " was written";
}

// The whole file is compared, not just the register, so a write that is too wide or lands at
// another offset fails too.
TEST_F(LiveMachine, TheBoardIsWrittenForReal) {
    const std::string before = tree.file(board, "config");
    auto m = open();
    ASSERT_TRUE(m);
    write32(*m, bus_devfn(0, 5), 0x10, 0xFFFFFFFF);
    std::string expected = before;
    expected.replace(0x10, 4, "\xFF\xFF\xFF\xFF", 4);
    EXPECT_EQ(tree.file(board, "config"), expected);
    EXPECT_EQ(read32(*m, bus_devfn(0, 5), 0x10), 0xFFFFFFFFu) << "what the device (a plain file here) gives back";
    call(*m, pci::write_config_byte, bus_devfn(0, 5), 0x5A, 0, 0, 0x41);
    EXPECT_EQ(tree.file(board, "config")[0x41], '\x5A');
}

// The guard has to follow the driver's link as it appears, not only as it was at opening. The
// first write reaches the file; after bind, writes end in the shadow, and the board's ports drop
// writes and read all ones.
TEST_F(LiveMachine, ADriverBoundAfterOpeningGuardsTheFunctionFromThen) {
    auto m = open();
    ASSERT_TRUE(m);
    write32(*m, bus_devfn(0, 5), 0x40, 0x11111111);
    tree.bind(board, "vfio-pci");
    const SysfsTree::Snapshot bound = tree.snapshot(board);
    write32(*m, bus_devfn(0, 5), 0x40, 0x22222222);
    write32(*m, bus_devfn(0, 5), 0x10, 0xFFFFFFFF);
    EXPECT_EQ(read32(*m, bus_devfn(0, 5), 0x40), 0x22222222u);
    // 64 ports: ~3Fh is FFFFFFC0h, plus the I/O bit.
    EXPECT_EQ(read32(*m, bus_devfn(0, 5), 0x10), 0xFFFFFFC1u) << "sized from the kernel's 64 ports";
    m->out32(0xE000, 0x33333333);
    EXPECT_EQ(m->in32(0xE000), 0xFFFFFFFFu);
    m.reset();
    EXPECT_TRUE(tree.snapshot(board) == bound) << "written after the driver came";
}

// An access is judged by all the ports it spans. Within E000h-E03Fh it goes to the board's
// resource0 file, in an unclaimed fixed window to RecordingPorts; elsewhere writes are dropped and
// reads give all ones.
TEST_F(LiveMachine, PortsGoToTheBoardsResourceFileTheFixedPortsOrNowhere) {
    // The nested entry is what closes 0300h-031Fh. The bus range around it also covers 0320h,
    // which is still reached below, so a PCI bus window alone does not count as a claim.
    tree.set_ioports("0000-0cf7 : PCI Bus 0000:00\n  0300-031f : someisa\n0cf8-0cff : PCI conf1\n");
    const SysfsTree::Snapshot nic = tree.snapshot("0000:00:02.0");
    auto m = open();
    ASSERT_TRUE(m);

    m->out32(0xE03C, 0x11223344);
    m->out8(0xE000, 0xA5);
    std::string board_ports(64, '\0');
    board_ports[0] = '\xA5';
    board_ports.replace(0x3C, 4, "\x44\x33\x22\x11", 4);
    EXPECT_EQ(tree.file(board, "resource0"), board_ports);
    EXPECT_EQ(m->in8(0xE03E), 0x22);
    EXPECT_EQ(m->in16(0xE03C), 0x3344);
    // Spans E03Eh-E041h. Two of the four ports are the board's, but the answer is all ones, not
    // half a value.
    EXPECT_EQ(m->in32(0xE03E), 0xFFFFFFFFu) << "running past the board's range";

    m->out16(0xC000, 0xBEEF);
    EXPECT_EQ(m->in8(0xC000), 0xFF) << "the Ethernet controller's ports";
    EXPECT_TRUE(tree.snapshot("0000:00:02.0") == nic);

    m->out32(0x320, 0x01020304);
    // RecordingPorts answers 12345678h at any width; the 16-bit read keeps the low half.
    EXPECT_EQ(m->in16(0x33E), 0x5678);
    EXPECT_EQ(m->in32(0x718), 0x12345678u);
    m->out32(0x71C, 7);
    const std::vector<PortAccess> fixed{{true, 0x320, 4, 0x01020304}, {false, 0x33E, 2, 0}, {false, 0x718, 4, 0},
                                        {true, 0x71C, 4, 7}};
    EXPECT_EQ(*ports, fixed);

    // A driver's claim, the edge of a window, and the PC's own controllers.
    for (std::uint16_t port : std::initializer_list<std::uint16_t>{0x300, 0x31C, 0x33E, 0x716, 0x71E, 0xCF8, 0xCFC, 0x80,
                                                                  0x60, 0x3F8, 0x0}) {
        SCOPED_TRACE(port);
        // Four ports wide each time: 033Eh now runs to 0341h and is refused, though two ports
        // there were allowed above. 0716h starts before the window at 0718h, and 071Eh runs past
        // its end.
        m->out32(port, 0);
        EXPECT_EQ(m->in32(port), 0xFFFFFFFFu);
    }
    EXPECT_EQ(*ports, fixed);
}

// There are three outcomes: the board's range is read and written; the firmware's ROM and video
// memory are read but never written; guarded functions' ranges and addresses outside A0000h-FFFFFh
// read FFh and drop writes.
TEST_F(LiveMachine, MemoryBelowOneMegabyteIsWrittenOnlyInTheBoardsRange) {
    const std::string memory = read_file(tree.dev_mem());
    auto m = open();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->peek8(0xD0010), 0x10);
    m->poke8(0xD003E, 0x5A);
    EXPECT_EQ(m->peek8(0xD003E), 0x5A);
    EXPECT_EQ(m->peek8(0xF0123), 0x23) << "the firmware's ROM is read";
    struct Case {
        std::uint32_t address;
        const char* what;
        std::uint8_t reads;
    } untouched[] = {
        {0xC8010, "the Ethernet controller's range", 0xFF},
        {0xC0010, "the display's ROM copy", 0xFF},
        {0xF0123, "the firmware's ROM", 0x23},
        {0xA0010, "video memory", 0x10},
        {0x9FFFF, "below the window", 0xFF},
        {0x100000, "above it", 0xFF},
    };
    for (const Case& c : untouched) {
        SCOPED_TRACE(c.what);
        // Zero differs from what the file holds at each of these addresses, so a write that got
        // through would show. 100000h is just past the file's end, where a write would lengthen
        // it.
        m->poke8(c.address, 0x00);
        EXPECT_EQ(m->peek8(c.address), c.reads);
    }
    m.reset();
    std::string expected = memory;
    expected[0xD003E] = 0x5A;
    EXPECT_TRUE(read_file(tree.dev_mem()) == expected) << "one byte written, in the board's range";
}

// The refusal waits until memory is really needed: opening succeeds, a write that would be dropped
// anyway passes, and the first read throws.
TEST_F(LiveMachine, WithoutDevMemTheFirstUseOfMemorySaysWhatIsNeeded) {
    std::filesystem::remove(tree.dev_mem());
    auto m = open();
    ASSERT_TRUE(m) << "the ports need no /dev/mem";
    m->poke8(0xF0000, 1);  // nothing to write there: no need for /dev/mem yet
    try {
        m->peek8(0xD0000);
        ADD_FAILURE() << "no refusal";
    } catch (const AccessRefused& refused) {
        EXPECT_EQ(std::string(refused.what()), "T720X_MACHINE=linux: memory below 1 MB cannot be reached: " +
                                                   tree.dev_mem().string() +
                                                   ": No such file or directory (it needs root, and a kernel that "
                                                   "offers /dev/mem)");
    }
}

// In the capability mask, bit 17 is CAP_SYS_RAWIO and bit 21 CAP_SYS_ADMIN. In the lockdown file
// the bracketed word is the mode in force, so "[none] integrity" opens and "none [integrity]" is
// refused.
TEST_F(LiveMachine, MissingRightsAreNamedAtOpening) {
    struct Case {
        const char* name;
        std::uint64_t capabilities;
        const char* lockdown;  // nullptr: no lockdown file
        const char* message;   // nullptr: opens
    } cases[] = {
        {"root", 0x1ffffffffffULL, nullptr, nullptr},
        {"no lockdown", 0x1ffffffffffULL, "[none] integrity confidentiality\n", nullptr},
        {"a user", 0, nullptr,
         "T720X_MACHINE=linux needs root: the PCI devices, ports and memory of this PC are open only to a program with "
         "CAP_SYS_ADMIN and CAP_SYS_RAWIO, and this one lacks CAP_SYS_ADMIN and CAP_SYS_RAWIO; run it as root, or "
         "unset T720X_MACHINE for the simulated PC"},
        {"no raw I/O", 0x1ffffffffffULL & ~(1ULL << 17), nullptr, "this one lacks CAP_SYS_RAWIO;"},
        {"locked down", 0x1ffffffffffULL, "none [integrity] confidentiality\n",
         "T720X_MACHINE=linux: the kernel is locked down (integrity), which shuts programs out of PCI devices, ports "
         "and /dev/mem; boot without lockdown, or unset T720X_MACHINE for the simulated PC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.set_capabilities(c.capabilities);
        // The cases share one tree; without this, a lockdown file from an earlier case would still
        // be in force.
        std::filesystem::remove_all(tree.sysfs_root() / "kernel");
        if (c.lockdown != nullptr) tree.set_lockdown(c.lockdown);
        const auto m = try_open();
        if (c.message == nullptr) {
            EXPECT_TRUE(m) << m.error();
        } else {
            ASSERT_FALSE(m);
            // A part of the message is enough. In "lacks CAP_SYS_RAWIO;" the semicolon ends the
            // list, so the match also shows that no other right is named after it.
            EXPECT_NE(m.error().find(c.message), std::string::npos) << m.error();
        }
    }
}

// Nothing is restored between the attempts. The ioports file is still missing in the second and
// third, yet they name the PCI files, so trouble there is reported first.
TEST_F(LiveMachine, WhatCannotBeReadAtOpeningIsNamed) {
    std::filesystem::remove(tree.proc_root() / "ioports");
    auto m = try_open();
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "T720X_MACHINE=linux: " + (tree.proc_root() / "ioports").string() +
                             ": No such file or directory");

    std::filesystem::remove(tree.sysfs_root() / "bus/pci/devices" / board / "resource");
    m = try_open();
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().find(board + std::string("/resource: No such file")), std::string::npos) << m.error();

    std::filesystem::remove_all(tree.sysfs_root() / "bus");
    m = try_open();
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().rfind("T720X_MACHINE=linux: Cannot open " + tree.sysfs_root().string(), 0), 0u) << m.error();
}

TEST_F(LiveMachine, OtherDomainsAreLeftOutAndSaidSoOnce) {
    // Carries the board's own IDs, so if domain 1 were let in, the search for the second match
    // (index 1) would find it instead of answering 86h.
    tree.add({"0001:00:00.0", config_space(0x4B4C, 0x7200, 0xFF0000), {}, "", false});
    auto m = open();
    ASSERT_TRUE(m);
    EXPECT_EQ(notes.str(),
              "T720X_MACHINE=linux: only PCI domain 0 is reached, as through a PCI BIOS; the functions of domain 0001 "
              "are left out\n");
    EXPECT_EQ(call(*m, pci::find_device, 0, 0x7200, 0x4B4C, 1).ah(), 0x86) << "the board of domain 0 only";
}

// `physical` stands for the lookup of a page's physical address and ignores the page, so each
// outcome can be had on any PC. FFFFF000h is the edge that still passes: a 4 KB page there ends
// exactly at 4 GB.
TEST_F(LiveMachine, TheBusMasterBufferLiesBelowFourGigabytesOrIsRefusedWithTheReason) {
    struct Case {
        const char* name;
        std::function<posix::Result<std::uint64_t>(const void*)> physical;
        std::uint32_t address;  // 0: refused
        const char* refusal;
    } cases[] = {
        {"low", [](const void*) -> posix::Result<std::uint64_t> { return std::uint64_t{0x7654000}; }, 0x7654000, ""},
        {"high", [](const void*) -> posix::Result<std::uint64_t> { return std::uint64_t{0x540000000}; }, 0,
         "T720X_MACHINE=linux: no bus-master buffer for the chip: the memory the kernel gave lies above 4 GB (at "
         "540000000h), where the chip cannot reach it"},
        {"at the top", [](const void*) -> posix::Result<std::uint64_t> { return std::uint64_t{0xFFFFF000}; },
         0xFFFFF000, ""},
        {"hidden", [](const void*) -> posix::Result<std::uint64_t> { return posix::failure("pagemap hides it"); }, 0,
         "T720X_MACHINE=linux: no bus-master buffer for the chip: pagemap hides it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = open(c.physical);
        ASSERT_TRUE(m);
        try {
            const DmaBuffer buffer = m->dma_buffer(255);
            // Reached only when nothing was thrown, so a case that names a refusal fails here. In
            // the handler below, a case without one fails against its empty text.
            EXPECT_EQ(c.refusal, std::string()) << "no refusal";
            EXPECT_EQ(buffer.physical, c.address);
            EXPECT_EQ(buffer.size, 255u);
            ASSERT_NE(buffer.data, nullptr);
            buffer.data[254] = 0x7D;
        } catch (const AccessRefused& refused) {
            EXPECT_EQ(std::string(refused.what()), c.refusal);
        }
    }
}

// Asks the running kernel, not the tree, so the result depends on who runs the test: root must get
// a page-aligned frame address, anyone else an error and not a zero passed off as an address.
TEST(Pagemap, ALockedPageOfThisProgramHasAFrameOrTheKernelSaysItHidesIt) {
    const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* page = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // Keeps the page in memory, so that it has a frame when pagemap is read.
    ASSERT_EQ(::mlock(page, size), 0);
    static_cast<char*>(page)[0] = 1;
    const auto physical = pagemap_reader("/proc/self/pagemap")(page);
    if (::geteuid() == 0) {
        ASSERT_TRUE(physical) << physical.error();
        EXPECT_NE(*physical, 0u);
        EXPECT_EQ(*physical % size, 0u);
    } else {
        ASSERT_FALSE(physical);
        EXPECT_NE(physical.error().find("hides physical addresses"), std::string::npos) << physical.error();
    }
    ::munmap(page, size);
}

}  // namespace
}  // namespace machine::linux_hw
