/*
 * Gives the Linux tests two independent views of the same PCI functions in one form, so that they
 * can be compared with ==. One view runs lspci, parses its records and picks from them the
 * functions that the class-code walk should find. The other resets the shared program state, runs
 * the real listing on a machine and cuts its blocks out of the screen text at fixed columns. lspci
 * supplies no type text or base address, so both must be blanked in the screen's blocks before the
 * two views are compared. Trouble on either side is recorded as a test failure, often with a
 * shorter or empty list returned.
 */
#include "linux_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "diag/device_listing.h"
#include "diag/state.h"
#include "testing/program_run.h"

namespace diag::testing {

namespace {

// A function as `lspci -vmm -n` shows it.
struct LspciFunction {
    std::string slot;  // [domain:]bus:device.function
    unsigned class_code = 0;  // base class and sub-class
    // Stays 0 when a record has no ProgIf line, which the walk then counts as interface 00h.
    unsigned prog_if = 0;
    std::string vendor, device;
};

// Reads up to the first character that is not a hex digit; std::stoul throws if there is no digit
// at the start.
unsigned hex_number(const std::string& s) { return static_cast<unsigned>(std::stoul(s, nullptr, 16)); }

std::string upper(std::string s) {
    // std::toupper is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// lspci's own reading; empty with a failure when it cannot run.
std::vector<LspciFunction> lspci_of(const std::string& arguments) {
    std::vector<LspciFunction> functions;
    // Error output is merged in so that the failure message below can show why lspci failed.
    FILE* out = ::popen(("lspci -vmm -n " + arguments + " 2>&1").c_str(), "r");
    if (out == nullptr) {
        ADD_FAILURE() << "cannot run lspci";
        return functions;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    // popen succeeds once the shell starts, so a missing lspci shows only here, as a nonzero exit
    // status.
    const int status = ::pclose(out);
    if (status != 0) {
        ADD_FAILURE() << "lspci failed (scripts/install-deps installs pciutils):\n" << text;
        return functions;
    }
    std::istringstream lines(text);
    LspciFunction f;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find(":\t");
        if (tab == std::string::npos) {
            // A line without the separator ends a record. The slot check keeps several such lines
            // in a row from adding empty functions.
            if (!f.slot.empty()) functions.push_back(f);
            // Clearing the record keeps a ProgIf value from carrying over into a following
            // function that has none.
            f = {};
            continue;
        }
        const std::string key = line.substr(0, tab), value = line.substr(tab + 2);
        if (key == "Slot") f.slot = value;
        if (key == "Class") f.class_code = hex_number(value);
        if (key == "ProgIf") f.prog_if = hex_number(value);
        if (key == "Vendor") f.vendor = upper(value);
        if (key == "Device") f.device = upper(value);
    }
    // Catches a last record that no blank line follows.
    if (!f.slot.empty()) functions.push_back(f);
    return functions;
}

// What the listing must show of lspci's functions: for each base class in
// the listing's order, the first function of domain 0 of each sub-class
// from 00h on with programming interface 00h, until a sub-class has none.
std::vector<ListedDevice> expected_from(const std::vector<LspciFunction>& functions) {
    std::vector<ListedDevice> blocks;
    for (unsigned base : {0x00u, 0x01u, 0x02u, 0x03u, 0x04u, 0x05u, 0x06u, 0xFFu}) {
        for (unsigned sub = 0; sub < 0x100; ++sub) {
            const LspciFunction* first = nullptr;
            for (const LspciFunction& f : functions) {
                // Slots of other domains carry a domain in front.
                if (std::count(f.slot.begin(), f.slot.end(), ':') != 1) continue;
                // Base 01h and sub-class 01h make 0101h, the form in which lspci gives the class.
                if (f.class_code == (base << 8 | sub) && f.prog_if == 0) {
                    first = &f;
                    break;
                }
            }
            // Ends only this base class; the outer loop goes on with the next one.
            if (first == nullptr) break;
            // The fixed positions hold because slots with a domain were skipped: in "00:1f.3" the
            // bus is at 0, the device at 3 and the function at 6.
            const unsigned bus = hex_number(first->slot.substr(0, 2));
            const unsigned device = hex_number(first->slot.substr(3, 2));
            const unsigned function = hex_number(first->slot.substr(6, 1));
            char numbers[32];
            // Slot 00:1f.0 of class 0601h gives "00060100 00 F8", which is cut below at 0, 9 and
            // 12. The shift binds tighter than the OR, so device 1Fh becomes F8h before the
            // function number is added.
            std::snprintf(numbers, sizeof numbers, "00%02X%02X00 %02X %02X", base, sub, bus, device << 3 | function);
            const std::string n = numbers;
            blocks.push_back({"", first->vendor + " " + first->device, n.substr(0, 8), n.substr(9, 2), n.substr(12, 2), ""});
        }
    }
    return blocks;
}

std::string trimmed(std::string s) {
    // For a string of blanks alone, npos + 1 wraps to 0 and everything is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

std::string quoted(const std::string& s) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<ListedDevice> listing_lspci_expects(const std::string& arguments) {
    return expected_from(lspci_of(arguments));
}

std::vector<ListedDevice> identities(std::vector<ListedDevice> blocks) {
    for (ListedDevice& b : blocks) b.type = b.base_address = "";
    return blocks;
}

void PrintTo(const ListedDevice& d, std::ostream* out) {
    *out << "{" << d.type << " | " << d.ids << " | " << d.class_code << " | " << d.bus << ":" << d.devfn << " | "
         << d.base_address << "}";
}

std::vector<ListedDevice> list_devices(screen::HeadlessDisplay& display, machine::Machine& m) {
    // The console screen read below belongs to the global state, so it is reset first to keep
    // blocks of an earlier run out of the result.
    reset_state(display, m);
    if (test_support::run_program(list_pci_devices) != -1) ADD_FAILURE() << "the listing ended the program";
    const screen::TextScreen& s = state.console.screen();
    std::vector<ListedDevice> found;
    // A block takes four rows, so the last possible start is three rows above the bottom. A block
    // whose first row has scrolled away is not collected.
    for (int r = 0; r + 3 < screen::rows; ++r) {
        const std::string row = s.row_text(r);
        if (row.rfind("Device Type : ", 0) != 0) continue;
        const std::string ids = s.row_text(r + 1);
        const std::string numbers = s.row_text(r + 2);
        const std::string base = trimmed(s.row_text(r + 3));
        EXPECT_EQ(numbers.substr(0, 14), "BusNum      : ") << numbers;
        EXPECT_EQ(base.rfind("Base Address : ", 0), 0u) << base;
        // The offsets are the listing's own columns: values start at 14 and 33, the class code at
        // 54, and the base address at 15 because its label is one character longer. A change in
        // the listing's layout must be matched here.
        found.push_back({trimmed(row.substr(14, 26)), ids.substr(14, 4) + " " + ids.substr(33, 4),
                         trimmed(ids.substr(54)), numbers.substr(14, 2), numbers.substr(33, 2), base.substr(15)});
    }
    return found;
}

}  // namespace diag::testing
