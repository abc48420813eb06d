// Real time the simulated PC takes for the builder's nvRAM transfers: a
// whole AT29C512 written page by page with interrupts off for each burst,
// then every byte read back and compared; and the 128-byte read of a load.
#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "machine/sim/sim_machine.h"
#include "machine/sim/tests/nvram_access.h"
#include "testing/temp_folder.h"

namespace {

using namespace machine::sim;
using namespace machine::sim::testing;
using test_support::TempFolder;

std::unique_ptr<machine::Machine> open_board(const TempFolder& temp, const char* part) {
    const auto path = temp.path() / "machine.json";
    std::ofstream(path) << R"({"devices": [{"kind": "t720x", "slot": 5, "nvram": {"part": ")" << part
                        << R"(", "file": "board.nvram"}}]})";
    auto m = open_sim_machine(path);
    if (!m) throw std::runtime_error(m.error());
    return std::move(m).value();
}

// BADR0 of the board in slot 5, through the PCI BIOS.
std::uint16_t operation_base(machine::Machine& m) {
    machine::Regs r;
    r.eax = 0xB10A;
    r.ebx = 5 << 3;
    r.edi = 0x10;
    m.pci_bios(r);
    return static_cast<std::uint16_t>(r.ecx & 0xFFFCu);
}

void write_and_verify_at29c512(benchmark::State& state) {
    TempFolder temp;
    std::vector<std::uint8_t> image(65536);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    // The chip loads 40h-7Fh at the next power-on: keep its registers in I/O.
    const std::uint8_t config[] = {0x4C, 0x4B, 0x00, 0x72, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
                                   0x00, 0x00, 0x00, 0x00, 0xC1, 0xFF, 0x4C, 0x4B};
    std::fill(image.begin() + 0x40, image.begin() + 0x80, std::uint8_t{0});
    std::copy(std::begin(config), std::end(config), image.begin() + 0x40);
    std::uint64_t virtual_ns = 0;
    for (auto _ : state) {
        auto m = open_board(temp, "AT29C512");
        const OperationRegisters regs{*m, operation_base(*m)};
        const std::uint64_t start = sim_status(*m)->now_ns;
        if (!write_nvram(regs, image, 128, false)) state.SkipWithError("write failed");
        std::vector<std::uint8_t> back;
        if (!read_nvram(regs, 65536, back) || back != image) state.SkipWithError("verify failed");
        virtual_ns = sim_status(*m)->now_ns - start;
        image[0x1000] ^= 0xFF;  // something new to write next time
    }
    state.counters["virtual_s"] = static_cast<double>(virtual_ns) / 1e9;
}
BENCHMARK(write_and_verify_at29c512)->Unit(benchmark::kMillisecond);

void read_128_bytes_24c02(benchmark::State& state) {
    TempFolder temp;
    auto m = open_board(temp, "24C02");
    const OperationRegisters regs{*m, operation_base(*m)};
    std::vector<std::uint8_t> back;
    for (auto _ : state) {
        if (!read_nvram(regs, 128, back)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(read_128_bytes_24c02)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
