// The builder's own nvRAM transfer (builder/core) on the simulated PC.
//
// In simulated time: how far a full write of a part exceeds the pauses the
// transfer must make (5 ms after each EEPROM byte, 50 ms after each flash
// page and after the whole write), and what the excess is made of: polling
// a part that is busy, timer interrupts between bursts, and the transfer's
// own register accesses. In real time: the whole write, read-back and
// comparison included, as promkit makes it on the machines t720x-sim make
// gives.
#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sim/made_machine.h"
#include "builder/core/device/device_scan.h"
#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/nvram_transfer.h"
#include "builder/core/image/config_image.h"
#include "builder/core/image/nvram_content.h"
#include "machine/sim/pc/sim_time.h"
#include "machine/sim/sim_machine.h"
#include "testing/forwarding_machine.h"
#include "testing/temp_folder.h"

namespace {

using namespace builder::core;

// The machine t720x-sim make gives with `boards` boards carrying `part`.
std::unique_ptr<machine::Machine> power_on(const test_support::TempFolder& temp, const char* part, int boards = 1) {
    auto m = machine::sim::open_sim_machine(bench_support::made_machine(temp.path(), boards, part));
    if (!m) throw std::runtime_error(m.error());
    return std::move(*m);
}

// make's first board, in slot 5.
constexpr PciDevice board{0, 5 << 3, 0x7200, 0x4B4C, 0xFF, 0x00};

// A whole part's worth of content, new in every byte each time, with an
// image at 40h that keeps the registers in I/O space.
NvramContent content_for(std::uint32_t size, unsigned round) {
    NvramContent c;
    c.bytes.resize(size);
    for (std::size_t i = 0; i < size; ++i) c.bytes[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8) + round);
    (void)copy_image_into(c, default_image);
    c.valid_length = size;
    return c;
}

// Adds up the pauses asked for and the polls that found the part busy.
class TransferMeter final : public test_support::ForwardingMachine {
public:
    TransferMeter(machine::Machine& inner, std::uint16_t control) : ForwardingMachine(inner), control_(control) {}
    std::uint64_t paused_ms = 0;
    std::uint64_t busy_polls = 0;

    void delay_ms(std::uint32_t ms) override {
        paused_ms += ms;
        ForwardingMachine::delay_ms(ms);
    }
    std::uint8_t in8(std::uint16_t port) override {
        const std::uint8_t v = ForwardingMachine::in8(port);
        if (port == control_ && (v & 0x80)) ++busy_polls;
        return v;
    }

private:
    std::uint16_t control_;
};

// The image write alone (write_nvram_image), in simulated time.
void full_write(benchmark::State& state, const char* part_name) {
    using namespace machine::sim;
    test_support::TempFolder temp;
    const std::size_t part = nvram_device_index(part_name);
    const std::uint32_t size = NvramDeviceTable[part].size;
    double over = 0, busy = 0, timer = 0, own = 0, simulated_s = 0;
    unsigned round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = power_on(temp, part_name);
        const NvramContent content = content_for(size, ++round);
        const std::uint32_t badr0 = read_base_address0(*m, board);
        TransferMeter meter(*m, static_cast<std::uint16_t>((badr0 & 0xFFFC) + 0x3F));
        const auto before = *sim_status(*m);
        state.ResumeTiming();

        const auto written = write_nvram_image(meter, content.bytes, content.valid_length, badr0, part);

        state.PauseTiming();
        if (!written) state.SkipWithError("write failed");
        const auto after = *sim_status(*m);
        const double total = static_cast<double>(after.now_ns - before.now_ns);
        const double pauses = static_cast<double>(meter.paused_ms * ns_per_ms);
        const double polling = static_cast<double>(meter.busy_polls * port_access_ns);
        const double interrupts =
            static_cast<double>((after.timer_interrupts - before.timer_interrupts) * timer_handler_ns);
        simulated_s = total / 1e9;
        over = 100 * (total - pauses) / pauses;
        busy = 100 * polling / pauses;
        timer = 100 * interrupts / pauses;
        own = over - busy - timer;
        m.reset();
        state.ResumeTiming();
    }
    state.counters["simulated_s"] = simulated_s;
    state.counters["over_pauses_%"] = over;
    state.counters["busy_part_%"] = busy;
    state.counters["timer_%"] = timer;
    state.counters["own_accesses_%"] = own;
}
BENCHMARK_CAPTURE(full_write, 24C16, "24C16")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_write, AT29C512, "AT29C512")->Unit(benchmark::kMillisecond);

// The whole write as promkit makes it: the write, the read-back and the
// comparisons, in real time, of the last board of a machine as t720x-sim
// make gives it with 1, 8 or 32 boards, behind all the others on the bus:
// what a port access costs must not grow with the devices before it.
void whole_write_device_nvram(benchmark::State& state, const char* part_name) {
    test_support::TempFolder temp;
    const std::size_t part = nvram_device_index(part_name);
    unsigned round = 0;
    const int boards = static_cast<int>(state.range(0));
    const auto [bus, slot] = bench_support::last_made_board(boards);
    const PciDevice last{static_cast<std::uint8_t>(bus), static_cast<std::uint8_t>(slot << 3), 0x7200, 0x4B4C, 0xFF,
                         0x00};
    for (auto _ : state) {
        state.PauseTiming();
        auto m = power_on(temp, part_name, boards);
        NvramContent content = content_for(NvramDeviceTable[part].size, ++round);
        ConfigImage image = default_image;
        ConfigImage backup;
        state.ResumeTiming();
        if (!write_device_nvram(*m, last, content, image, backup, part)) state.SkipWithError("write failed");
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.counters["boards"] = boards;
}
BENCHMARK_CAPTURE(whole_write_device_nvram, 24C16, "24C16")->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_write_device_nvram, AT29C512, "AT29C512")
    ->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// A device load's read of the first 128 bytes.
void read_128_bytes_24c02(benchmark::State& state) {
    test_support::TempFolder temp;
    auto m = power_on(temp, "24C02");
    NvramContent content;
    content.bytes.assign(256, 0);
    ConfigImage image;
    for (auto _ : state) {
        if (!read_device_nvram(*m, board, content, image)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(content.bytes.data());
    }
}
BENCHMARK(read_128_bytes_24c02)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
