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

// What the listing must show of the functions `lspci -vmm -n ARGUMENTS`
// finds: for each base class in the listing's order, the first function of
// domain 0 of each sub-class from 00h on with programming interface 00h,
// until a sub-class has none. Type and base address are left empty, since
// lspci -n does not tell them. A failure when lspci cannot run.
std::vector<ListedDevice> listing_lspci_expects(const std::string& arguments);
// The blocks with type and base address emptied, to compare with that.
std::vector<ListedDevice> identities(std::vector<ListedDevice> blocks);
// A shell word that stands for `s`.
std::string quoted(const std::string& s);

// Runs the listing step alone on `m` from a fresh state (it must not end the
// program) and reads its blocks from the screen.
std::vector<ListedDevice> list_devices(screen::HeadlessDisplay& display, machine::Machine& m);

}  // namespace diag::testing
