/*
 * Finds the PCI devices of the machine, lets the user pick one from a framed list and loads the
 * nvRAM of the chosen one. The three steps work together through the global state: the scan fills
 * the device table and its count, the selection stores an index into that table, and the read in
 * device_transfer uses that index. The scan therefore has to run before a list is offered.
 */
#include "builder/device_list.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "builder/colours.h"
#include "builder/device_transfer.h"
#include "builder/shell.h"
#include "builder/state.h"
#include "kit/kit_error.h"
#include "kit/pick_list.h"
#include "kit/window.h"

namespace builder {

namespace {

constexpr int list_window_top = 8;
constexpr int list_window_left = 17;
constexpr int list_window_right = 63;
// Ten rows of devices fit; more make the list scroll.
constexpr int list_window_lowest = 23;
// Window top 8 plus these 4 puts the first device on row 12, which is why the bottom border is
// computed as 12 plus the count.
constexpr int rows_above_devices = 4;  // the headings and the top border
constexpr int more_row = 13;
constexpr int more_column = 18;
constexpr char down_arrow = 25;

// The gaps between the fields line each value up under the headings printed in select_pci_device.
std::string device_text(const PciDevice& d) {
    char text[60];
    std::snprintf(text, sizeof text, "%2.2xh    %4.4xh    %4.4xh    %2.2xh    %2.2xh", d.bus, d.device_id, d.vendor_id,
                  d.base_class, d.subclass);
    return text;
}

std::vector<std::string> device_texts() {
    try {
        std::vector<std::string> texts;
        for (int i = 0; i < state.PciDeviceCount; ++i) texts.push_back(device_text(state.PciDeviceTable[i]));
        return texts;
    } catch (const std::bad_alloc&) {
        error_exit(exit_code::no_memory);
        throw;  // error_exit does not return for this code
    }
}

}  // namespace

void scan_pci_devices() {
    auto found = core::scan_pci_devices(*state.machine);
    // Must not return here, because the lines below read the result as a success.
    if (!found) error_exit(exit_code::too_many_devices);
    state.PciDeviceCount = static_cast<std::uint16_t>(found->size());
    std::copy(found->begin(), found->end(), state.PciDeviceTable.begin());
}

int select_pci_device() {
    const int bottom = std::min(12 + int{state.PciDeviceCount}, list_window_lowest);
    open_framed_window(list_window_top, list_window_left, bottom, list_window_right, "[ Select PCI Device ]");
    kit::print_centred(0, colour_window, " Bus    Device   Vendor  Base    Sub");
    kit::print_centred(1, colour_window, "Number    ID       ID    Class  Class");
    kit::print_centred(2, colour_window, "------  ------   ------  -----  -----");

    const std::vector<std::string> texts = device_texts();
    // Holds pointers into texts, which must stay alive and unchanged until the pick is over. The
    // null added last marks the end of the list.
    std::vector<const char*> list;
    for (const std::string& t : texts) list.push_back(t.c_str());
    list.push_back(nullptr);

    const kit::WindowPosition at = kit::find_window(kit::active_window_handle()).value();
    // Ten devices put the border on row 22 and fill rows 12 to 21. With eleven the border reaches
    // row 23, so the list still ends at row 21 and the eleventh is reached by scrolling.
    int list_bottom = at.bottom - 1;
    if (list_bottom == list_window_lowest - 1) {
        // The window was cut at the last row it may take: the list keeps a
        // row free to say that more devices lie below.
        list_bottom = list_window_lowest - 2;
        kit::move_cursor_in_window(more_row, more_column);
        kit::write_formatted("More %c", down_arrow);
    }
    const int chosen = kit::pick_list(at.top + rows_above_devices, at.left + 1, list_bottom, at.right - 1,
                                      kit::box_none, kit::attribute_pair(colour_frame, colour_window), colour_bar,
                                      list.data(), state.SelectedDevice);
    // -1 stands for both Esc and a failure; only an error code above escape is a failure.
    if (chosen == -1 && kit::kit_error() > kit::err::escape) error_exit(exit_code::kit_failure);
    kit::close_window();
    // SelectedDevice keeps its old value, so the next list opens on the same device.
    if (chosen == -1) return 1;
    state.SelectedDevice = static_cast<std::uint16_t>(chosen);
    return 0;
}

void load_from_device() {
    // After Esc the image, the content and the valid length all stay as they were.
    if (select_pci_device() != 0) return;
    if (read_device_nvram() == 0) {
        wdisp_message("nvRAM data loaded");
    } else {
        wdisp_message("nvRAM load failed");
        // When the machine refuses the transfer, read_device_nvram puts the previous image back,
        // but here the default replaces it all the same.
        state.ConfigImage = core::default_image;
    }
    state.NvramContent.valid_length = core::initial_valid_length;
}

}  // namespace builder
