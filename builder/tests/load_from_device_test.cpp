// "Load Memory Image" from a board on the PCI bus: the load-location menu
// only when there is a device, the read of the nvRAM and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/core/image/config_image.h"
#include "builder/state.h"
#include "device_fixture.h"
#include "screen/keys.h"

namespace builder::testing {
namespace {

namespace key = screen::key;

core::ConfigImage image_in(const std::vector<std::uint8_t>& bytes) {
    core::ImageBytes b;
    std::copy(bytes.begin() + 0x40, bytes.begin() + 0x80, b.begin());
    return core::image_from_bytes(b);
}

// L, D for "PCI Device", Enter on the first device, a key for the message,
// Esc in the main menu.
const std::vector<std::uint16_t> load_keys = {key::of_char('l'), key::of_char('d'), key::enter, key::space,
                                              key::esc};

class LoadFromDevice : public DeviceProgramTest {};

TEST_F(LoadFromDevice, ReadsTheFirst128BytesAndTakesTheImageFromThem) {
    const std::vector<std::uint8_t> bytes = other_image_nvram(256);
    fill_nvram(bytes);
    open_described(machine_with({t720x_board("24C02")}));
    keys(load_keys);
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 5u);
    EXPECT_TRUE(screen_has(wait_screen(1), "[ Select Load Location ]"));
    EXPECT_TRUE(screen_has(wait_screen(2), "[ Select PCI Device ]"));
    EXPECT_TRUE(screen_has(wait_screen(3), "nvRAM data loaded"));
    EXPECT_EQ(state.ConfigImage, image_in(bytes));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 128, state.NvramContent.bytes.begin()));
    EXPECT_EQ(state.NvramContent.bytes[128], 0) << "nothing past byte 127";
    EXPECT_EQ(state.NvramContent.valid_length, 128u);
}

TEST_F(LoadFromDevice, AFailedReadSaysSoAndLeavesTheDefaultImage) {
    for (const BoardFault& c : transfer_faults()) {
        SCOPED_TRACE(c.faults.dump());
        fill_nvram(other_image_nvram(256));
        open_described(machine_with({t720x_board("24C02", 5, "board.nvram", {{"faults", c.faults}})}));
        // The image is another one than the default before the load: an
        // edit of the vendor ID.
        const std::size_t first = display.step_count();
        display.at("[ Main Menu ]", {key::of_char('e'), key::of_char('o')})
            .at("[ Edit Other Configuration Registers ]", key::of_text("1234"))
            .at("1234", {key::f10})
            .at("[ Edit Menu ]", {key::esc})
            .at("[ Main Menu ]", {key::of_char('l')})
            .at("[ Select Load Location ]", {key::of_char('d')})
            .at("[ Select PCI Device ]", {key::enter});
        const std::size_t edit_step = first + 2, box_step = first + 7;
        const std::size_t failure_step = c.error_box != nullptr ? box_step + 1 : box_step;
        if (c.error_box != nullptr) display.at(c.error_box, {key::space});
        display.at("nvRAM load failed", {key::space}).at("[ Main Menu ]", {key::esc});
        ASSERT_EQ(run_promkit(), 0);
        EXPECT_TRUE(display.all_steps_done());
        // The edited vendor ID was in the form when F10 stored it.
        EXPECT_EQ(wait_screen(display.step_wait(edit_step)).text(3, 31, 4), "1234");
        if (c.error_box != nullptr) {
            EXPECT_TRUE(screen_has(wait_screen(display.step_wait(box_step)), "[ Error ]"));
        }
        EXPECT_FALSE(screen_has(wait_screen(display.step_wait(failure_step)), "[ Error ]")) << "the box went first";
        EXPECT_EQ(state.ConfigImage, core::default_image);
        EXPECT_EQ(state.NvramContent.valid_length, 128u);
    }
}

TEST_F(LoadFromDevice, WithoutAPciBiosTheLoadGoesStraightToFiles) {
    open_described(machine_with({t720x_board("24C02")}, {{"faults", {"wrong_signature"}}}));
    keys({key::of_char('l'), key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 3u);
    EXPECT_FALSE(screen_has(wait_screen(1), "[ Select Load Location ]"));
    EXPECT_FALSE(screen_has(wait_screen(1), "[ Select PCI Device ]"));
}

TEST_F(LoadFromDevice, EscInTheDeviceListLoadsNothing) {
    // A 10-byte file loaded first: its valid length must outlast the Esc.
    const std::vector<std::uint8_t> file(10, 0x5A);
    write_file(folder.path() / "TEN.BIN", file);
    fill_nvram(other_image_nvram(256));
    open_described(machine_with({t720x_board("24C02")}));
    keys({key::of_char('l'), key::of_char('f'), key::end, key::enter, key::space, key::of_char('l'),
          key::of_char('d'), key::esc, key::esc});
    ASSERT_EQ(run_promkit(), 0);
    ASSERT_EQ(wait_count(), 9u);
    EXPECT_TRUE(screen_has(wait_screen(4), "Binary File Loaded"));
    EXPECT_TRUE(screen_has(wait_screen(7), "[ Select PCI Device ]"));
    EXPECT_TRUE(screen_has(wait_screen(8), "[ Main Menu ]"));
    EXPECT_FALSE(screen_has(wait_screen(8), "nvRAM"));
    EXPECT_EQ(state.ConfigImage, core::ConfigImage{}) << "the file's image, all zeros beyond its 10 bytes";
    EXPECT_EQ(state.NvramContent.valid_length, 10u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), state.NvramContent.bytes.begin()));
    EXPECT_EQ(state.NvramContent.bytes[10], 0);
}

}  // namespace
}  // namespace builder::testing
