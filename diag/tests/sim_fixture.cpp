#include "sim_fixture.h"

#include <cstdio>
#include <fstream>

#include "diag/pcidiag.h"
#include "diag/state.h"
#include "machine/sim/sim_machine.h"

namespace diag::testing {

namespace {

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

json generic_device(int slot, std::uint16_t vendor_id, std::uint16_t device_id, std::uint8_t base_class,
                    std::uint8_t sub_class, std::uint8_t prog_if, json bars) {
    return {{"kind", "generic"},     {"slot", slot},           {"vendor_id", hex(vendor_id)},
            {"device_id", hex(device_id)}, {"class", hex(base_class)}, {"subclass", hex(sub_class)},
            {"prog_if", hex(prog_if)},     {"bars", std::move(bars)}};
}

json t720x_board(int slot) {
    return {{"kind", "t720x"}, {"slot", slot}, {"nvram", {{"part", "24C02"}}}};
}

json machine_with(json devices, json bios) {
    json description = {{"devices", std::move(devices)}};
    if (!bios.empty()) description["bios"] = std::move(bios);
    return description;
}

void SimTest::open_machine(const json& description) {
    const std::filesystem::path machine_folder = folder.path() / "machine";
    std::filesystem::create_directories(machine_folder);
    const std::filesystem::path file = machine_folder / machine::sim::description_file_name;
    std::ofstream(file) << description.dump(2);
    auto opened = machine::sim::open_sim_machine(file);
    ASSERT_TRUE(opened) << opened.error();
    machine = std::move(opened).value();
}

void SimTest::open_default_machine() {
    const auto written = machine::sim::write_default_machine(folder.path() / "machine");
    ASSERT_TRUE(written) << written.error();
    auto opened = machine::sim::open_sim_machine(*written);
    ASSERT_TRUE(opened) << opened.error();
    machine = std::move(opened).value();
}

void SimTest::write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
}

int SimTest::run_pcidiag(machine::Machine& on) {
    return run_program([&] { pcidiag_main(display, on); });
}

void SimTest::fresh_state() { reset_state(display, *machine); }

std::uint32_t SimTest::config_dword(std::uint8_t bus, std::uint8_t devfn, std::uint8_t offset) {
    machine::Regs regs;
    regs.set_ah(machine::pci::function_id);
    regs.set_al(machine::pci::read_config_dword);
    regs.set_bh(bus);
    regs.set_bl(devfn);
    regs.set_di(offset);
    machine->pci_bios(regs);
    EXPECT_FALSE(regs.carry);
    return regs.ecx;
}

std::uint16_t SimTest::config_word(std::uint8_t bus, std::uint8_t devfn, std::uint8_t offset) {
    return static_cast<std::uint16_t>(config_dword(bus, devfn, static_cast<std::uint8_t>(offset & ~3)) >>
                                      (8 * (offset & 3)));
}

const screen::TextScreen& SimTest::screen_now() const { return state.console.screen(); }

}  // namespace diag::testing
