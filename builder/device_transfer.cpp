#include "builder/device_transfer.h"

#include <array>

#include "builder/colours.h"
#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/nvram_transfer.h"
#include "builder/device_list.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "builder/transfer_progress.h"
#include "kit/kit_error.h"
#include "kit/pick_list.h"
#include "kit/prompts.h"
#include "kit/window.h"
#include "machine/machine.h"

namespace builder {

namespace {

bool device_selected() { return state.SelectedDevice < state.PciDeviceCount; }

const PciDevice& selected_device() { return state.PciDeviceTable[state.SelectedDevice]; }

// 0 for success, 1 for a failure, which is shown first when it has a
// message of its own.
int report(const posix::Result<>& result) {
    if (result) return 0;
    if (!result.error().empty()) kit::error_box(result.error());
    return 1;
}

// The part to write for, as an index into NvramDeviceTable; -1 after Esc.
int choose_nvram_part() {
    std::array<const char*, core::NvramDeviceTable.size() + 1> names{};
    for (std::size_t i = 0; i < core::NvramDeviceTable.size(); ++i) names[i] = core::NvramDeviceTable[i].name;
    const int chosen = kit::pick_list(8, 27, 16, 53, kit::box_single, kit::attribute_pair(colour_frame, colour_window),
                                      colour_bar, names.data(), 0, [] {
                                          kit::set_window_title("[ Choose nvRAM device ]", kit::title_centred,
                                                                colour_frame);
                                      });
    if (chosen == -1 && kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
    return chosen;
}

// A machine may fail a transfer only once it is used (real hardware
// refusing ports or memory below 1 MB). That is a failed transfer like any
// other: the user sees why, and the image being worked on stays as it was.
template <typename Transfer>
posix::Result<> refusal_as_failure(Transfer transfer) {
    const core::ConfigImage before = state.ConfigImage;
    try {
        return transfer();
    } catch (const machine::MachineFailure& failure) {
        state.ConfigImage = before;
        return posix::failure(failure.what());
    }
}

}  // namespace

int read_device_nvram() {
    if (!device_selected()) return 0;
    return report(refusal_as_failure([] {
        return core::read_device_nvram(*state.machine, selected_device(), state.NvramContent, state.ConfigImage);
    }));
}

void write_to_device() {
    hide_window_of(state.main_menu_window);
    if (select_pci_device() == 0) write_device_nvram();
    kit::unhide_window(state.main_menu_window);
}

void write_device_nvram() {
    if (!device_selected()) return;
    const int part = choose_nvram_part();
    if (part < 0) return;
    const auto& device = core::NvramDeviceTable[static_cast<std::size_t>(part)];
    open_transfer_progress(core::nvram_write_length(state.NvramContent.valid_length, device));
    const auto written = refusal_as_failure([part] {
        return core::write_device_nvram(*state.machine, selected_device(), state.NvramContent, state.ConfigImage,
                                        state.ConfigImageBackup, static_cast<std::size_t>(part),
                                        show_transfer_progress);
    });
    close_transfer_progress();
    wdisp_message(report(written) == 0 ? "nvRAM data saved" : "nvRAM data save FAILED!!!");
}

}  // namespace builder
