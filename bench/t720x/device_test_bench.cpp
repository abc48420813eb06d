// A test station on the simulated PC: t720x device test of a line of
// boards side by side against one board alone.
//
// In simulated time: how long the checks of a line take, and how many
// times one board's time a line of eight takes (the goal: at most 1.5),
// with and without the nvRAM read back, which is where the chips make the
// station wait. In real time: the whole t720x command on the machine
// t720x-sim make gives, machine, scan, files and reports included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sim/made_machine.h"
#include "build_settings.h"
#include "builder/core/device/nvram_parts.h"
#include "machine/sim/sim_machine.h"
#include "testing/temp_folder.h"
#include "tools/t720x/image_files.h"
#include "tools/t720x/station_run.h"
#include "tools/t720x/t720x.h"

namespace {

using namespace builder::core;

constexpr const char* part = "24C02";

// A line of `boards` boards programmed with the default image file, as a
// station meets them after device write; the image file's path.
std::filesystem::path programmed_line(const test_support::TempFolder& temp, int boards) {
    std::filesystem::create_directories(temp.path() / "machine");
    const auto machine = bench_support::made_machine(temp.path() / "machine", boards, part);
    const auto image = temp.path() / "board.hex";
    std::ostringstream out, err;
    if (t720x::run_t720x({"image", "new", image.string()}, out, err) > 1 ||
        t720x::run_t720x({"device", "write", image.string(), "--part", part, "--all-boards", "--machine",
                          machine.string()},
                         out, err) != 0) {
        throw std::runtime_error(err.str());
    }
    return image;
}

// The simulated seconds the station's checks of a line take.
double line_seconds(const test_support::TempFolder& temp, int boards, bool nvram) {
    const auto file = t720x::read_image_file(programmed_line(temp, boards));
    if (!file) throw std::runtime_error(file.error());
    auto m = machine::sim::open_sim_machine(temp.path() / "machine" / machine::sim::description_file_name);
    if (!m) throw std::runtime_error(m.error());
    std::vector<PciDevice> devices;
    for (int slot = 5; slot < 5 + boards; ++slot) {
        devices.push_back({0, static_cast<std::uint8_t>(slot << 3), settings::default_device_id,
                           settings::maker_vendor_id, 0xFF, 0x00});
    }
    const ConfigImage image = file->image();
    t720x::StationPlan plan;
    plan.image = &image;
    if (nvram) {
        plan.nvram_content = file->block;
        plan.nvram_length = file->length;
        plan.part = nvram_device_index(part);
    }
    const auto before = machine::sim::sim_status(**m)->now_ns;
    const auto reports = t720x::run_station(**m, devices, plan);
    const auto after = machine::sim::sim_status(**m)->now_ns;
    for (const t720x::BoardReport& r : reports) {
        // Every board of the line is good: a failed one would measure a
        // shorter run than the one that counts.
        for (const t720x::CheckResult& c : r.checks) {
            if (c.verdict != t720x::Verdict::pass) throw std::runtime_error(c.detail);
        }
    }
    return static_cast<double>(after - before) / 1e9;
}

void station(benchmark::State& state, bool nvram) {
    const int boards = static_cast<int>(state.range(0));
    test_support::TempFolder temp;
    const double one_board = line_seconds(temp, 1, nvram);
    double seconds = 0;
    for (auto _ : state) seconds = line_seconds(temp, boards, nvram);
    state.counters["simulated_ms"] = 1000 * seconds;
    state.counters["boards_per_min"] = 60.0 * boards / seconds;
    state.counters["x_one_board"] = seconds / one_board;
}
BENCHMARK_CAPTURE(station, with_nvram, true)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(station, without_nvram, false)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole command in real time, with one board's beside it.
double device_test_seconds(const test_support::TempFolder& temp, int boards) {
    const auto image = programmed_line(temp, boards);
    const auto machine = temp.path() / "machine" / machine::sim::description_file_name;
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out, err;
    const int status = t720x::run_t720x({"device", "test", "--all-boards", "--image", image.string(), "--nvram",
                                         image.string(), "--part", part, "--junit",
                                         (temp.path() / "r.xml").string(), "--machine", machine.string()},
                                        out, err);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status != 0) throw std::runtime_error(out.str() + err.str());
    return took.count();
}

void t720x_device_test(benchmark::State& state) {
    const int boards = static_cast<int>(state.range(0));
    test_support::TempFolder temp;
    const double one = device_test_seconds(temp, 1);
    double seconds = 0;
    for (auto _ : state) {
        const double took = device_test_seconds(temp, boards);
        state.SetIterationTime(took);
        seconds += took / static_cast<double>(state.max_iterations);
    }
    state.counters["ms_per_board"] = 1000 * seconds / boards;
    state.counters["x_one_board"] = seconds / one;
}
BENCHMARK(t720x_device_test)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
