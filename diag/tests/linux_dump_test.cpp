// pcidiag's listing of a dump against what lspci says of the same dump: the
// same functions, found the way the listing walks the class codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "linux_listing.h"
#include "machine/linux/linux_machine.h"
#include "testing/temp_folder.h"

namespace diag::testing {
namespace {

const std::filesystem::path virtual_pc_dump = std::filesystem::path(LINUX_TEST_DATA) / "virtual_pc.lspci-x";

// A function as `lspci -vmm -n` shows it.
struct LspciFunction {
    std::string slot;  // [domain:]bus:device.function
    unsigned class_code = 0;  // base class and sub-class
    unsigned prog_if = 0;
    std::string vendor, device;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

unsigned hex_number(const std::string& s) { return static_cast<unsigned>(std::stoul(s, nullptr, 16)); }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// lspci's own reading of the dump; empty with a failure when it cannot run.
std::vector<LspciFunction> lspci_of(const std::filesystem::path& dump) {
    std::vector<LspciFunction> functions;
    FILE* out = ::popen(("lspci -vmm -n -F " + quoted(dump.string()) + " 2>&1").c_str(), "r");
    if (out == nullptr) {
        ADD_FAILURE() << "cannot run lspci";
        return functions;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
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
            if (!f.slot.empty()) functions.push_back(f);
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
                if (f.class_code == (base << 8 | sub) && f.prog_if == 0) {
                    first = &f;
                    break;
                }
            }
            if (first == nullptr) break;
            const unsigned bus = hex_number(first->slot.substr(0, 2));
            const unsigned device = hex_number(first->slot.substr(3, 2));
            const unsigned function = hex_number(first->slot.substr(6, 1));
            char numbers[32];
            std::snprintf(numbers, sizeof numbers, "00%02X%02X00 %02X %02X", base, sub, bus, device << 3 | function);
            const std::string n = numbers;
            blocks.push_back({"", first->vendor + " " + first->device, n.substr(0, 8), n.substr(9, 2), n.substr(12, 2), ""});
        }
    }
    return blocks;
}

// The listing's blocks without what lspci -n does not tell.
std::vector<ListedDevice> identities(std::vector<ListedDevice> blocks) {
    for (ListedDevice& b : blocks) b.type = b.base_address = "";
    return blocks;
}

std::string dump_entry(const std::string& slot, const std::string& first_line) {
    return slot + " Some device: Some maker\n00: " + first_line +
           "\n10: 01 e0 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
           "20: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
           "30: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n\n";
}

class LinuxDumpListing : public ::testing::Test {
protected:
    std::vector<ListedDevice> listing_of(const std::filesystem::path& dump) {
        std::ostringstream notes;
        auto m = machine::linux_hw::open_dump_machine(dump, notes);
        EXPECT_TRUE(m) << m.error();
        if (!m) return {};
        return list_devices(display, **m);
    }

    test_support::TempFolder temp;
    screen::HeadlessDisplay display;
};

TEST_F(LinuxDumpListing, TheVirtualPcsDumpListsWhatLspciSaysOfIt) {
    const std::vector<ListedDevice> listed = listing_of(virtual_pc_dump);
    const std::vector<ListedDevice> expected = expected_from(lspci_of(virtual_pc_dump));
    ASSERT_EQ(expected.size(), 2u) << "the Ethernet controller and the host bridge";
    EXPECT_EQ(identities(listed), expected);
    ASSERT_EQ(listed.size(), 2u);
    // Writes change nothing in a dump, so the sizing reads the address back.
    EXPECT_EQ(listed[0].base_address, "00100004, Memory Space, Locate anywhere (64), 00100004");
}

TEST_F(LinuxDumpListing, ADumpOfOurOwnWithFunctionsTheWalkPassesBy) {
    const std::filesystem::path dump = temp.path() / "pc.dump";
    std::ofstream(dump) << dump_entry("00:00.0", "86 80 37 12 06 00 00 00 02 00 00 06 00 00 00 00")  // host bridge
                        << dump_entry("00:1e.0", "86 80 4e 24 06 00 00 00 02 00 04 06 00 00 01 00")  // PCI bridge
                        << dump_entry("00:1f.0", "86 80 38 12 06 00 00 00 02 00 01 06 00 00 80 00")  // ISA bridge
                        << dump_entry("00:1f.2", "86 80 20 29 07 00 00 00 02 8a 01 01 00 00 00 00")  // IDE, 8Ah
                        << dump_entry("00:1f.3", "86 80 21 29 07 00 00 00 02 00 00 01 00 00 00 00")  // SCSI
                        << dump_entry("03:00.0", "4c 4b 00 72 07 00 00 00 02 00 00 02 00 00 00 00")  // Ethernet
                        << dump_entry("03:01.0", "4c 4b 01 72 07 00 00 00 02 00 00 02 00 00 00 00")  // a second one
                        << dump_entry("0001:00:00.0", "4c 4b 02 72 07 00 00 00 02 00 00 03 00 00 00 00");
    const std::vector<ListedDevice> listed = listing_of(dump);
    const std::vector<ListedDevice> expected = expected_from(lspci_of(dump));
    EXPECT_EQ(identities(listed), expected);
    std::vector<std::string> ids;
    for (const ListedDevice& b : listed) ids.push_back(b.ids + " " + b.bus + ":" + b.devfn);
    EXPECT_EQ(ids, (std::vector<std::string>{"8086 2921 00:FB", "4B4C 7200 03:00", "8086 1237 00:00",
                                             "8086 1238 00:F8"}));
}

}  // namespace
}  // namespace diag::testing
