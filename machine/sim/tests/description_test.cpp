// Reading machine descriptions: every bad input gives one clear line
// naming the file and the problem.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "machine/sim/default_machine.h"
#include "machine/sim/description.h"
#include "machine/sim/machine_lock.h"
#include "machine/sim/tests/sim_fixture.h"
#include "posix/seam.h"

namespace machine::sim::testing {
namespace {

// Checks descriptions in both directions: faulty texts must be refused with a precise message,
// good ones must open or survive being written and read again. open_error and open go through a
// file in the fixture's folder, so their errors begin with its path, while parse_description sees
// just text and its errors begin with the problem. Opening and writing a machine both depend on
// the lock beside the description, so a test has to destroy one machine before it opens the same
// one again. The last test swaps single system calls for failing ones to see what an interrupted
// write leaves behind.
class DescriptionTest : public SimFixture {};

TEST_F(DescriptionTest, BadInputIsNamedWithFileAndProblem) {
    // Several values lie just past a limit, such as slot 32 where 31 is the highest. Others, such
    // as 1e26, fit no 64-bit integer and must still be reported as out of range, shown in
    // floating-point form.
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"{\"devices\": [\n  {\"kind\": \"generic\" \"slot\": 1}]}", "not valid JSON (line 2"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C32"}}]})",
         "unknown nvRAM part \"24C32\""},
        {R"({"devices": [{"kind": "generic", "slot": 4}, {"kind": "t720x", "slot": 4}]})",
         "two devices in one slot (bus 0 slot 4 function 0)"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "addon_ports": true},
                         {"kind": "t720x", "slot": 2, "addon_ports": true}]})",
         "two boards on the add-on ports"},
        {R"({"devices": [{"kind": "t720x", "slot": 32}]})", "devices[0].slot: 32 is out of range"},
        {R"({"devices": [{"kind": "generic", "slot": 1, "bars": [{"type": "io", "size": 48}]}]})",
         "must be a power of two"},
        {R"({"devices": [{"kind": "generic", "slot": 1, "colour": "red"}]})", "unknown key \"colour\""},
        {R"({"bios": {"faults": ["melted"]}, "devices": []})", "unknown fault \"melted\""},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "faults": {"lost_mailbox_writes": [0, 4]}}]})",
         "devices[0].faults.lost_mailbox_writes: writes are counted from 1"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "faults": {"lost_mailbox_writes": 3}}]})", "must be a list"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": "../x.nvram"}}]})",
         "is not a file beside the description"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": "/tmp/x.nvram"}}]})",
         "is not a file beside the description"},
        {R"({"dma_buffer": "0xA0000", "devices": []})", "out of range"},
        {R"({"devices": [{"kind": "generic", "slot": "0x1G"}]})", "is not a hexadecimal number"},
        {R"({"bios": {"interface_level": "two"}, "devices": []})", "is not like 2.10"},
        {R"([1, 2])", "must be an object"},
        {"777777e777777777777777777777", "not valid JSON (a number out of range)"},
        {R"({"free_memory": -5, "devices": []})", "must not be negative"},
        {R"({"free_memory": 1.5, "devices": []})", "description.free_memory: 1.5 is not a whole number"},
        {R"({"free_memory": true, "devices": []})", "description.free_memory: must be a number"},
        {R"({"free_memory": 4294967295, "devices": []})",
         "description.free_memory: 4294967295 is out of range (at most 16777216)"},
        {R"({"free_memory": 1e26, "devices": []})", "description.free_memory: 1e+26 is out of range (at most 16777216)"},
        {R"({"devices": [{"kind": "t720x", "slot": 99999999999999999999999}]})",
         "devices[0].slot: 1e+23 is out of range (at most 31)"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": "a\nb.nvram"}}]})",
         "devices[0].nvram.file: must not hold control characters"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": "a\u0000b.nvram"}}]})",
         "devices[0].nvram.file: must not hold control characters"},
        {R"({"bios": {"faults": [["carry_set"]]}, "devices": []})", "bios.faults: each fault is a name in quotes"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": "a.nvram"}},
                         {"kind": "t720x", "slot": 2, "nvram": {"part": "AT29C256", "file": "a.nvram"}}]})",
         "share the nvRAM file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = open_error(c.text);
        // rfind from position 0 can match at the start alone, so this demands the path as a prefix
        // and not merely somewhere in the message.
        EXPECT_EQ(error.rfind(description().string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        // Matters most for the texts that hold a line break themselves, in the JSON or in a file
        // name: it must not be carried into the message.
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

// The devices are read as the text goes by, never as a whole document; what
// comes of it is what the whole document would have given.
TEST_F(DescriptionTest, ReadInOnePassAsTheWholeDocumentWouldBeRead) {
    // A key given twice keeps its last value: a whole devices list, and a
    // member of one device.
    const auto d = parse_description(R"({"devices": [{"kind": "generic", "slot": 40}],
        "devices": [{"kind": "generic", "slot": 1, "vendor_id": 7, "slot": 2}]})");
    // Slot 40 in the first list is out of range, so success here shows that a list replaced by a
    // later one takes its errors with it.
    ASSERT_TRUE(d) << d.error();
    ASSERT_EQ(d->generic.size(), 1u);
    // Slot 2 and not 1: within a device, too, the later of two equal keys counts.
    EXPECT_EQ(d->generic[0].location.slot, 2);
    EXPECT_EQ(d->generic[0].vendor_id, 7);

    // A problem of the top level comes before one of a device that stands
    // before it in the text, and text that is no JSON before either.
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {R"({"devices": [{"kind": "generic", "slot": 40}], "colour": 1})", "description: unknown key \"colour\""},
        {R"({"devices": [{"kind": "generic", "slot": 40}], "bios": {"last_bus": 300}})",
         "bios.last_bus: 300 is out of range"},
        {R"({"devices": [{"kind": "generic", "slot": 40}, {"kind": "none"}]})", "devices[0].slot: 40 is out of range"},
        {R"({"devices": [{"kind": "generic", "slot": 1}, [5]]})", "devices[1]: must be an object"},
        {R"({"devices": [{"kind": "generic", "slot": 40}, {"slot": 1 "kind": 2}]})", "not valid JSON (line 1"},
        {R"({"devices": {"kind": "generic"}})", "devices: must be a list"},
    };
    // Each text but the last two list cases holds more than one candidate or a later fault, and
    // the expected prefix settles which is reported. With slot 40 in the first device and a
    // missing comma in the second, the syntax error wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto refused = parse_description(c.text);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().rfind(c.problem, 0), 0u) << refused.error();
    }
}

TEST_F(DescriptionTest, TheExampleOfTheFormatDescriptionOpens) {
    std::ifstream in(std::string(T720X_SOURCE_DIR) + "/machine/sim/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    const std::string text = readme.str();
    const auto start = text.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    // The search starts 8 characters on, past the opening fence and its line break; from `start`
    // itself it would find the opening fence again. With fences at 100 and 400, the text taken is
    // the 292 characters from 108.
    const auto end = text.find("```", start + 8);
    auto m = open(text.substr(start + 8, end - start - 8));
    ASSERT_TRUE(m);
    const std::uint32_t low = cfg_read(*m, 0, 2 << 3, 0x18, 4);
    EXPECT_EQ(low & 0xFu, 0x2u) << "the BAR below 1 MB";
    EXPECT_EQ(low & 0xFFFF0000u, 0x000D0000u);
    // In a memory BAR, bits 2 and 1 hold the type, and 10b there means 64-bit. Bit 3 is clear, so
    // the value 4 also says that the range is not prefetchable.
    EXPECT_EQ(cfg_read(*m, 0, 2 << 3, 0x1C, 4) & 0xFu, 0x4u) << "the 64-bit BAR";
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x00, 2), 0x4B4Cu);
}

TEST_F(DescriptionTest, SecondOpenerIsToldTheMachineIsInUse) {
    auto first = open(board_machine("24C02"));
    ASSERT_TRUE(first);
    // Both openers live in one process, so the lock must turn away a second holder there as well
    // as in another program.
    const auto second = open_sim_machine(description());
    EXPECT_FALSE(second);
    EXPECT_EQ(second.error(), description().string() + ": the machine is in use by another program");
    // Destroying the first machine gives up its lock; without this the reopening below would be
    // refused.
    first.reset();
    EXPECT_TRUE(reopen());
}

TEST_F(DescriptionTest, WrittenDescriptionReadsBackTheSame) {
    MachineDescription d = default_description();
    d.bios.hardware_mechanism = 0x12;
    d.bios.level_minor = 0x00;
    d.bios.wrong_signature = true;
    d.dma_buffer = 0x30002;
    // Index 2 needs the default machine to have at least three generic devices; operator[] does
    // not check it.
    d.generic[2].bars.push_back({BarDescription::Type::memory64, 0x200000, false, true});
    d.boards[0].part = "AT29C512";
    d.boards[0].faults.mbef_never_clears = {3, 17};
    d.boards[0].faults.corrupt_fifo_bytes = {9};
    d.boards[0].faults.lost_mailbox_writes = {3, 243};
    d.boards[0].faults.badr0_misplaced = Badr0Misplacement::above_1mb;
    d.boards[0].badr0 = Badr0Kind::memory_below_1mb;
    const std::string text = description_text(d);
    const auto back = parse_description(text);
    ASSERT_TRUE(back) << back.error();
    // Comparing texts covers whatever the writer puts out without comparing field by field. A
    // field that the writer dropped would be absent from both texts, which is why some values are
    // also checked directly below.
    EXPECT_EQ(description_text(*back), text);
    EXPECT_EQ(back->boards[0].faults.mbef_never_clears, (std::set<unsigned>{3, 17}));
    EXPECT_EQ(back->boards[0].faults.lost_mailbox_writes, (std::set<std::uint32_t>{3, 243}));
    EXPECT_EQ(back->dma_buffer, 0x30002u);
}

TEST_F(DescriptionTest, DefaultMachineHasItsFourDevices) {
    const auto written = write_default_machine(folder());
    ASSERT_TRUE(written) << written.error();
    auto opened = open_sim_machine(*written);
    ASSERT_TRUE(opened) << opened.error();
    const std::unique_ptr<Machine> m = std::move(opened).value();
    struct Case {
        std::uint32_t class_code;
        std::uint8_t devfn;
    } cases[] = {{0x060000, 0}, {0x060100, 1 << 3}, {0x030000, 2 << 3}, {0xFF0000, 5 << 3}};
    // Index 0 asks for the first function of the class, and BL returns device and function packed
    // as slot times 8 plus function: slot 5 gives 28h.
    for (const Case& c : cases) {
        const Regs r = bios(*m, pci::find_class_code, 0, c.class_code);
        EXPECT_EQ(r.ah(), 0x00) << c.class_code;
        EXPECT_EQ(r.bl(), c.devfn);
    }
    EXPECT_EQ(m->free_memory(), 1'124'352u);
    const std::uint16_t base = operation_base(*m);
    // The port number doubles as the test value: written to the first operation register, it must
    // come out at 300h, where an undecoded port would read as all ones.
    m->out32(base, base);
    EXPECT_EQ(m->in32(0x300), base) << "the board maps its add-on side";
    EXPECT_EQ(std::filesystem::file_size(folder() / "t720x-b0-s5.nvram"), 256u);
}

// Takes the place of write in a Seam, so its signature and its way of failing, -1 with errno set,
// must match. The expected messages are built from the same errno value.
ssize_t full_disk(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

// Takes the place of rename and fails as the real call does when the two paths are on different
// file systems.
int across_file_systems(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

TEST_F(DescriptionTest, AMachineThatCannotBeWrittenLeavesNoHalfFilesBehind) {
    const auto machine_folder = folder() / "m";
    const auto nvram = machine_folder / "t720x-b0-s5.nvram";
    const auto json = machine_folder / "machine.json";
    struct Case {
        const char* name;
        posix::Seam seam;
        bool old_machine;  // a description there before
        // The whole message, which also shows the order of work: on a full disk the nvRAM file
        // fails first, but when that file already exists it is kept and the description is the one
        // named.
        std::string error;
    } cases[] = {
        {"a full disk", {full_disk, ::rename, ::unlink, ::link, ::fsync, posix::seam().open_unnamed}, false,
         nvram.string() + ": cannot write nvRAM file: " + std::strerror(ENOSPC)},
        {"a full disk, the nvRAM file there already", {full_disk, ::rename, ::unlink, ::link, ::fsync, posix::seam().open_unnamed}, true,
         json.string() + ": cannot write: " + std::strerror(ENOSPC)},
        {"a rename that fails", {::write, across_file_systems, ::unlink, ::link, ::fsync, posix::seam().open_unnamed}, true,
         json.string() + ": cannot write: " + std::strerror(EXDEV)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pass starts from nothing, so files left by the one before cannot appear in the
        // listing below.
        std::filesystem::remove_all(machine_folder);
        std::string old_text;
        if (c.old_machine) {
            // Runs while the real system calls are still in place, so the old machine is complete
            // before anything fails.
            ASSERT_TRUE(write_default_machine(machine_folder));
            old_text = description_text(default_description());
        }
        // Needed where no old machine was made, since the lock file has to have a folder to go in;
        // otherwise it changes nothing.
        std::filesystem::create_directories(machine_folder);
        MachineDescription changed = default_description();
        // Makes the new description differ from the old one. With equal texts, the check that the
        // old one stays could not notice an overwrite.
        changed.free_memory = 4096;
        const auto written = [&] {
            // The lock is taken before the failing calls are put in, so the failure falls on
            // write_machine. Locals are destroyed in reverse order, so the real calls are back
            // before the lock is released and before the folder is examined.
            const auto lock = MachineLock::take(json);
            EXPECT_TRUE(lock) << lock.error();
            const posix::ScopedSeam failing(c.seam);
            return write_machine(json, changed, *lock);
        }();
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(machine_folder)) {
            left.push_back(entry.path().filename().string());
        }
        // A directory iterator promises no order, and the comparisons below need one.
        std::sort(left.begin(), left.end());
        if (c.old_machine) {
            // The lock file is expected to remain after the lock is released; a temporary file
            // left by the failed write would show up as an extra name.
            EXPECT_EQ(left, (std::vector<std::string>{"machine.json", "machine.json.lock", "t720x-b0-s5.nvram"}));
            std::ifstream in(json);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old_text) << "the old description stays";
        } else {
            EXPECT_EQ(left, std::vector<std::string>{"machine.json.lock"}) << "nor a blank nvRAM file";
        }
    }
}

}  // namespace
}  // namespace machine::sim::testing
