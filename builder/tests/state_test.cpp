/*
 * Changes the fields of the shared program state, calls reset_state and checks that those fields
 * are back at their start-up values.
 */
#include <gtest/gtest.h>

#include "builder/state.h"

namespace builder {
namespace {

TEST(State, ResetGivesTheStartUpState) {
    state.ConfigImage.vendor_id = 0x1234;
    state.ConfigImageBackup.device_id = 0x5678;
    state.NvramContent.bytes.assign(200, 1);
    state.NvramContent.valid_length = 7;
    state.PciDeviceTable[0] = PciDevice{1, 8, 0x7200, 0x4B4C, 0xFF, 0};
    state.PciDeviceCount = 1;
    state.SelectedDevice = 1;
    state.ImageFileName = "OTHER.BIN";

    reset_state();

    EXPECT_EQ(state.ConfigImage, core::default_image);
    EXPECT_EQ(state.ConfigImageBackup, core::default_image);
    // The block is given up while the valid length returns to 128, so the length exceeds the
    // capacity until start-up sizes the block.
    EXPECT_EQ(state.NvramContent.capacity(), 0u);
    EXPECT_EQ(state.NvramContent.valid_length, 128u);
    EXPECT_EQ(state.PciDeviceTable[0], PciDevice{});
    EXPECT_EQ(state.PciDeviceCount, 0);
    EXPECT_EQ(state.SelectedDevice, 0);
    EXPECT_EQ(state.ImageFileName, "NVRAM.HEX");
}

}  // namespace
}  // namespace builder
