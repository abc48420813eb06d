#pragma once
// pcidiag's device listing on a Linux machine, read back off the screen.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "screen/headless_display.h"

namespace diag::testing {

// One device block as the listing shows it.
struct ListedDevice {
    std::string type;
    std::string ids;         // "VVVV DDDD"
    std::string class_code;  // eight digits
    std::string bus;         // two digits
    std::string devfn;       // two digits
    std::string base_address;
    friend bool operator==(const ListedDevice&, const ListedDevice&) = default;
};
void PrintTo(const ListedDevice& d, std::ostream* out);

// Runs the listing step alone on `m` from a fresh state (it must not end the
// program) and reads its blocks from the screen.
std::vector<ListedDevice> list_devices(screen::HeadlessDisplay& display, machine::Machine& m);

}  // namespace diag::testing
