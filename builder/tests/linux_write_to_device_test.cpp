// promkit on a copy of a live PC's sysfs tree: "Write to Device" lists its
// functions as the kernel has them without writing any, and a transfer that
// needs what the system refuses says so where it would use it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/state.h"
#include "machine/linux/linux_machine.h"
#include "machine/linux/tests/sysfs_tree.h"
#include "program_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;
namespace linux_hw = machine::linux_hw;

constexpr int first_device_row = 12;
constexpr int device_column = 19;

class LinuxWriteToDevice : public ProgramTest {
protected:
    LinuxWriteToDevice() : tree(folder.path() / "pc") {}

    std::unique_ptr<machine::Machine> open() {
        auto m = tree.open(ports, notes);
        EXPECT_TRUE(m) << m.error();
        return m ? std::move(*m) : nullptr;
    }

    linux_hw::testing::SysfsTree tree;
    std::shared_ptr<std::vector<linux_hw::testing::PortAccess>> ports =
        std::make_shared<std::vector<linux_hw::testing::PortAccess>>();
    std::ostringstream notes;
};

TEST_F(LinuxWriteToDevice, TheDeviceListShowsEveryFunctionAndNothingIsWritten) {
    linux_hw::testing::add_usual_pc(tree);
    const auto before = tree.snapshot();
    auto m = open();
    ASSERT_TRUE(m);
    keys({key::of_char('w'), key::esc, key::esc});
    ASSERT_EQ(run_promkit({}, m.get()), 0);
    EXPECT_EQ(state.PciDeviceCount, 6);
    const screen::TextScreen& list = wait_screen(1);
    const char* rows[] = {
        "00h    1237h    8086h    06h    00h", "00h    1111h    1234h    03h    00h",
        "00h    10d3h    8086h    02h    00h", "00h    7200h    4b4ch    ffh    00h",
        "00h    244eh    8086h    06h    04h", "01h    293eh    8086h    04h    03h",
    };
    for (int k = 0; k < 6; ++k) EXPECT_EQ(list.text(first_device_row + k, device_column, 35), rows[k]) << k;
    m.reset();
    EXPECT_TRUE(tree.snapshot() == before);
    EXPECT_TRUE(ports->empty());
}

TEST_F(LinuxWriteToDevice, WithoutDevMemATransferSaysWhatIsNeededAndTheImageStays) {
    linux_hw::testing::TreeFunction board{
        "0000:00:05.0", linux_hw::testing::config_space(0x4B4C, 0x7200, 0xFF0000), {}, "", false};
    linux_hw::testing::put32(board.config, 0x10, 0x000D0000);
    board.resources[0] = {0xD0000, 0xD003F, linux_hw::testing::memory_flags};
    tree.add(board);
    std::filesystem::remove(tree.dev_mem());
    auto m = open();
    ASSERT_TRUE(m) << "promkit starts without /dev/mem";
    // The board, the first part, and the transfer begins: the error box, the
    // result, then Esc out of the main menu.
    display.at("[ Main Menu ]", {key::of_char('w')})
        .at("[ Select PCI Device ]", {key::enter})
        .at("[ Choose nvRAM device ]", {key::enter})
        .at("[ Error ]", {key::space})
        .at("nvRAM data save FAILED!!!", {key::space})
        .at("[ Main Menu ]", {key::esc});
    const core::ConfigImage image_before = core::default_image;
    ASSERT_EQ(run_promkit({}, m.get()), 0);
    EXPECT_TRUE(display.all_steps_done());
    const std::string reason = "T720X_MACHINE=linux: memory below 1 MB cannot be reached: " + tree.dev_mem().string() +
                               ": No such file or directory (it needs root, and a kernel that offers /dev/mem)";
    EXPECT_TRUE(screen_has(wait_screen(display.step_wait(3)), reason.substr(0, 40)));
    EXPECT_EQ(state.ConfigImage, image_before);
}

}  // namespace
}  // namespace builder::testing
