#pragma once
// Test helpers: a machine made from description text in a folder of its
// own, and the register-level calls the programs make, written once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "machine/machine.h"
#include "machine/sim/sim_machine.h"
#include "machine/tests/bios_registers.h"
#include "testing/temp_folder.h"

namespace machine::sim::testing {

// The whole of a file, as the tests compare it.
inline std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SimFixture : public ::testing::Test {
protected:
    std::filesystem::path write_description(const std::string& text, const std::string& name = "machine.json") {
        const auto path = temp_.path() / name;
        std::ofstream(path) << text;
        return path;
    }

    // Opens the machine `text` describes; fails the test when it cannot.
    std::unique_ptr<Machine> open(const std::string& text) {
        description_ = write_description(text);
        return reopen();
    }

    // Opens it again, as the next program run would.
    std::unique_ptr<Machine> reopen() {
        auto m = open_sim_machine(description_);
        EXPECT_TRUE(m) << m.error();
        return m ? std::move(m).value() : nullptr;
    }

    std::string open_error(const std::string& text) {
        description_ = write_description(text);
        const auto m = open_sim_machine(description_);
        EXPECT_FALSE(m);
        return m.error();
    }

    std::filesystem::path folder() const { return temp_.path(); }
    const std::filesystem::path& description() const { return description_; }

private:
    test_support::TempFolder temp_;
    std::filesystem::path description_;
};

// One board with the given nvRAM part and extra board keys (JSON members
// starting with a comma), at slot 5, with the add-on side mapped.
inline std::string board_machine(const std::string& part, const std::string& extra = "",
                                 const std::string& top = "") {
    return "{" + top + R"("devices": [{"kind": "t720x", "slot": 5, "addon_ports": true,
             "nvram": {"part": ")" + part + R"(", "file": "board.nvram"})" + extra + "}]}";
}

inline Regs bios(Machine& m, std::uint8_t function, std::uint32_t ebx = 0, std::uint32_t ecx = 0,
                 std::uint32_t edx = 0, std::uint32_t esi = 0, std::uint32_t edi = 0) {
    Regs r = machine::testing::bios_registers(function, ebx, ecx, edx, esi, edi);
    m.pci_bios(r);
    return r;
}

inline std::uint32_t cfg_read(Machine& m, std::uint8_t bus, std::uint8_t devfn, std::uint8_t reg, unsigned width) {
    const std::uint8_t fn = width == 1 ? pci::read_config_byte : width == 2 ? pci::read_config_word : pci::read_config_dword;
    const Regs r = bios(m, fn, std::uint32_t{bus} << 8 | devfn, 0, 0, 0, reg);
    EXPECT_FALSE(r.carry);
    return width == 1 ? r.cl() : width == 2 ? r.cx() : r.ecx;
}

inline void cfg_write(Machine& m, std::uint8_t bus, std::uint8_t devfn, std::uint8_t reg, unsigned width,
                      std::uint32_t value) {
    const std::uint8_t fn =
        width == 1 ? pci::write_config_byte : width == 2 ? pci::write_config_word : pci::write_config_dword;
    const Regs r = bios(m, fn, std::uint32_t{bus} << 8 | devfn, value, 0, 0, reg);
    EXPECT_FALSE(r.carry);
}

// The board of board_machine(): bus 0, slot 5.
inline constexpr std::uint8_t board_devfn = 5 << 3;

// The I/O base of the board's operation registers.
inline std::uint16_t operation_base(Machine& m) {
    return static_cast<std::uint16_t>(cfg_read(m, 0, board_devfn, 0x10, 4) & 0xFFFCu);
}

}  // namespace machine::sim::testing
