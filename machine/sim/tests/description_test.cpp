// Reading machine descriptions: every bad input gives one clear line
// naming the file and the problem.
#include <fstream>
#include <sstream>

#include "machine/sim/default_machine.h"
#include "machine/sim/description.h"
#include "machine/sim/tests/sim_fixture.h"

namespace machine::sim::testing {
namespace {

class DescriptionTest : public SimFixture {};

TEST_F(DescriptionTest, BadInputIsNamedWithFileAndProblem) {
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
        {R"({"free_memory": 1.5, "devices": []})", "must be a number"},
        {R"({"devices": [{"kind": "t720x", "slot": 1, "nvram": {"part": "24C02", "file": "a.nvram"}},
                         {"kind": "t720x", "slot": 2, "nvram": {"part": "AT29C256", "file": "a.nvram"}}]})",
         "share the nvRAM file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = open_error(c.text);
        EXPECT_EQ(error.rfind(description().string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

TEST_F(DescriptionTest, TheExampleOfTheFormatDescriptionOpens) {
    std::ifstream in(std::string(T720X_SOURCE_DIR) + "/machine/sim/README.md");
    std::stringstream readme;
    readme << in.rdbuf();
    const std::string text = readme.str();
    const auto start = text.find("```json\n");
    ASSERT_NE(start, std::string::npos);
    const auto end = text.find("```", start + 8);
    auto m = open(text.substr(start + 8, end - start - 8));
    ASSERT_TRUE(m);
    const std::uint32_t low = cfg_read(*m, 0, 2 << 3, 0x18, 4);
    EXPECT_EQ(low & 0xFu, 0x2u) << "the BAR below 1 MB";
    EXPECT_EQ(low & 0xFFFF0000u, 0x000D0000u);
    EXPECT_EQ(cfg_read(*m, 0, 2 << 3, 0x1C, 4) & 0xFu, 0x4u) << "the 64-bit BAR";
    EXPECT_EQ(cfg_read(*m, 0, board_devfn, 0x00, 2), 0x4B4Cu);
}

TEST_F(DescriptionTest, SecondOpenerIsToldTheMachineIsInUse) {
    auto first = open(board_machine("24C02"));
    ASSERT_TRUE(first);
    std::string error;
    EXPECT_FALSE(open_sim_machine(description(), error));
    EXPECT_EQ(error, description().string() + ": the machine is in use by another program");
    first.reset();
    EXPECT_TRUE(reopen());
}

TEST_F(DescriptionTest, WrittenDescriptionReadsBackTheSame) {
    MachineDescription d = default_description();
    d.bios.hardware_mechanism = 0x12;
    d.bios.level_minor = 0x00;
    d.bios.wrong_signature = true;
    d.dma_buffer = 0x30002;
    d.generic[2].bars.push_back({BarDescription::Type::memory64, 0x200000, false, true});
    d.boards[0].part = "AT29C512";
    d.boards[0].faults.mbef_never_clears = {3, 17};
    d.boards[0].faults.corrupt_fifo_bytes = {9};
    d.boards[0].faults.lost_mailbox_writes = {3, 243};
    d.boards[0].faults.badr0_misplaced = Badr0Misplacement::above_1mb;
    d.boards[0].badr0 = Badr0Kind::memory_below_1mb;
    const std::string text = description_text(d);
    std::string problem;
    const auto back = parse_description(text, problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(description_text(*back), text);
    EXPECT_EQ(back->boards[0].faults.mbef_never_clears, (std::set<unsigned>{3, 17}));
    EXPECT_EQ(back->boards[0].faults.lost_mailbox_writes, (std::set<std::uint32_t>{3, 243}));
    EXPECT_EQ(back->dma_buffer, 0x30002u);
}

TEST_F(DescriptionTest, DefaultMachineHasItsFourDevices) {
    std::string error;
    auto m = open_sim_machine(write_default_machine(folder()), error);
    ASSERT_TRUE(m) << error;
    struct Case {
        std::uint32_t class_code;
        std::uint8_t devfn;
    } cases[] = {{0x060000, 0}, {0x060100, 1 << 3}, {0x030000, 2 << 3}, {0xFF0000, 5 << 3}};
    for (const Case& c : cases) {
        const Regs r = bios(*m, pci::find_class_code, 0, c.class_code);
        EXPECT_EQ(r.ah(), 0x00) << c.class_code;
        EXPECT_EQ(r.bl(), c.devfn);
    }
    EXPECT_EQ(m->free_memory(), 1'124'352u);
    const std::uint16_t base = operation_base(*m);
    m->out32(base, base);
    EXPECT_EQ(m->in32(0x300), base) << "the board maps its add-on side";
    EXPECT_EQ(std::filesystem::file_size(folder() / "t720x-b0-s5.nvram"), 256u);
}

}  // namespace
}  // namespace machine::sim::testing
