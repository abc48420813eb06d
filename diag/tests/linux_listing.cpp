#include "linux_listing.h"

#include <gtest/gtest.h>

#include "diag/device_listing.h"
#include "diag/state.h"
#include "screen/program_exit.h"

namespace diag::testing {

namespace {

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

void PrintTo(const ListedDevice& d, std::ostream* out) {
    *out << "{" << d.type << " | " << d.ids << " | " << d.class_code << " | " << d.bus << ":" << d.devfn << " | "
         << d.base_address << "}";
}

std::vector<ListedDevice> list_devices(screen::HeadlessDisplay& display, machine::Machine& m) {
    reset_state(display, m);
    try {
        list_pci_devices();
    } catch (const screen::ProgramExit&) {
        ADD_FAILURE() << "the listing ended the program";
    }
    const screen::TextScreen& s = state.console.screen();
    std::vector<ListedDevice> found;
    for (int r = 0; r + 3 < screen::rows; ++r) {
        const std::string row = s.row_text(r);
        if (row.rfind("Device Type : ", 0) != 0) continue;
        const std::string ids = s.row_text(r + 1);
        const std::string numbers = s.row_text(r + 2);
        const std::string base = trimmed(s.row_text(r + 3));
        EXPECT_EQ(numbers.substr(0, 14), "BusNum      : ") << numbers;
        EXPECT_EQ(base.rfind("Base Address : ", 0), 0u) << base;
        found.push_back({trimmed(row.substr(14, 26)), ids.substr(14, 4) + " " + ids.substr(33, 4),
                         trimmed(ids.substr(54)), numbers.substr(14, 2), numbers.substr(33, 2), base.substr(15)});
    }
    return found;
}

}  // namespace diag::testing
