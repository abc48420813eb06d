// A production line on the simulated PC: boards written side by side
// (t720x device write --all-boards) against one board alone.
//
// In simulated time: how long a batch of boards takes, how many boards a
// minute that makes, and how many times one board's time a batch of eight
// takes (the goal for AT29C256 parts: at most 1.25). In real time: the
// whole t720x command on the machine t720x-sim make gives (its host
// bridge, ISA bridge and VGA card beside the boards), file, machine and
// scan included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sim/made_machine.h"
#include "builder/core/device/board_batch_write.h"
#include "builder/core/device/nvram_transfer.h"
#include "builder/core/image/config_image.h"
#include "machine/sim/sim_machine.h"
#include "testing/temp_folder.h"
#include "tools/t720x/t720x.h"

namespace {

using namespace builder::core;

constexpr int first_slot = 5;

// Slots 5 to 31 of bus 0 hold 27 boards; more go in as further functions
// of those slots (the batch is handed its boards, so no search needs to
// find them).
constexpr int slots = 32 - first_slot;

PciDevice board(int k) {
    return {0, static_cast<std::uint8_t>((first_slot + k % slots) << 3 | k / slots), 0x7200, 0x4B4C, 0xFF, 0x00};
}

std::string description_for(int boards, const std::string& part) {
    std::string devices;
    for (int k = 0; k < boards; ++k) {
        if (!devices.empty()) devices += ",";
        devices += R"({"kind": "t720x", "slot": )" + std::to_string(first_slot + k % slots) + R"(, "function": )" +
                   std::to_string(k / slots) + R"(, "nvram": {"part": ")" + part + R"(", "file": "board)" +
                   std::to_string(k) + R"(.nvram"}})";
    }
    return R"({"devices": [)" + devices + "]}";
}

// A machine folder with `boards` blank boards.
std::filesystem::path make_machine(const test_support::TempFolder& temp, int boards, const std::string& part) {
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        if (entry.path().extension() == ".nvram") std::filesystem::remove(entry.path());
    }
    const auto path = temp.path() / machine::sim::description_file_name;
    std::ofstream(path) << description_for(boards, part);
    return path;
}

// A whole part's worth of content with the default image at 40h.
std::vector<std::uint8_t> content_for(std::uint32_t size) {
    std::vector<std::uint8_t> c(size);
    for (std::size_t i = 0; i < size; ++i) c[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    const ImageBytes image = image_bytes(default_image);
    std::copy(image.begin(), image.end(), c.begin() + config_image_nvram_offset);
    return c;
}

// The simulated seconds of one batch of blank boards.
double batch_seconds(const test_support::TempFolder& temp, int boards, const std::string& part_name,
                     VerifyMode verify) {
    auto m = machine::sim::open_sim_machine(make_machine(temp, boards, part_name));
    if (!m) throw std::runtime_error(m.error());
    const std::size_t part = nvram_device_index(part_name);
    const auto content = content_for(NvramDeviceTable[part].size);
    std::vector<PciDevice> devices;
    for (int k = 0; k < boards; ++k) devices.push_back(board(k));
    const auto before = machine::sim::sim_status(**m)->now_ns;
    // In t720x's order, the configuration's page last.
    const auto outcomes = write_boards(**m, devices, content, static_cast<std::uint32_t>(content.size()), part, verify,
                                       {}, BurstOrder::configuration_last);
    const auto after = machine::sim::sim_status(**m)->now_ns;
    for (const BoardOutcome& o : outcomes) {
        if (!o.result) throw std::runtime_error(o.result.error());
    }
    return static_cast<double>(after - before) / 1e9;
}

// A batch in simulated time, with the batch of one of the same kind beside it.
void batch(benchmark::State& state, const char* part, VerifyMode verify) {
    const int boards = static_cast<int>(state.range(0));
    test_support::TempFolder temp;
    const double one_board = batch_seconds(temp, 1, part, verify);
    double seconds = 0;
    for (auto _ : state) seconds = batch_seconds(temp, boards, part, verify);
    state.counters["simulated_s"] = seconds;
    state.counters["boards_per_min"] = 60.0 * boards / seconds;
    state.counters["x_one_board"] = seconds / one_board;
}
BENCHMARK_CAPTURE(batch, AT29C256_config, "AT29C256", VerifyMode::config)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(batch, AT29C256_full, "AT29C256", VerifyMode::full)
    ->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
// Goals for 24C02 parts: eight boards at most 1.1 times one board, 32 at
// most 1.25 times.
BENCHMARK_CAPTURE(batch, 24C02_config, "24C02", VerifyMode::config)
    ->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(batch, 24C02_full, "24C02", VerifyMode::full)
    ->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(1);

// One run of t720x device write --all-boards on a machine of `boards`
// boards as t720x-sim make gives it, in real seconds: the machine, the
// scan, the file and the writes, all that the user waits for.
double device_write_seconds(const test_support::TempFolder& temp, int boards, const char* part, const char* verify,
                            const std::filesystem::path& file) {
    const auto machine = bench_support::made_machine(temp.path() / "machine", boards, part);
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out, err;
    const int status = t720x::run_t720x({"device", "write", file.string(), "--part", part, "--all-boards", "--verify",
                                         verify, "--machine", machine.string()},
                                        out, err);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status != 0) throw std::runtime_error(err.str());
    return took.count();
}

// The whole command in real time, with one board's time on the same kind
// of machine beside it: a port access that costs the same however many
// boards the bus holds makes each board cost the same too (x_one_board
// near the number of boards; 47 for 32 AT29C256 boards before the
// simulator looked ports up in one step).
void t720x_device_write(benchmark::State& state, const char* part, const char* verify) {
    const int boards = static_cast<int>(state.range(0));
    test_support::TempFolder temp;
    std::filesystem::create_directory(temp.path() / "machine");
    const auto file = temp.path() / "image.bin";
    const auto content = content_for(NvramDeviceTable[nvram_device_index(part)].size);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    std::vector<double> one;
    for (int i = 0; i < 3; ++i) one.push_back(device_write_seconds(temp, 1, part, verify, file));
    std::sort(one.begin(), one.end());
    double seconds = 0;
    for (auto _ : state) {
        const double took = device_write_seconds(temp, boards, part, verify, file);
        state.SetIterationTime(took);
        seconds += took / static_cast<double>(state.max_iterations);
    }
    state.counters["boards"] = boards;
    state.counters["ms_per_board"] = 1000 * seconds / boards;
    state.counters["x_one_board"] = seconds / one[1];
}
BENCHMARK_CAPTURE(t720x_device_write, AT29C256_full, "AT29C256", "full")
    ->Arg(1)->Arg(8)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(t720x_device_write, 24C02_full, "24C02", "full")
    ->Arg(1)->Arg(8)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// t720x device list on a machine of 16,000 functions (2,000 devices of
// eight functions each, on 63 buses) and the board behind them all: t720x
// keeps no table of devices, so every device is listed, one row each
// under the three heading lines (before, "Too many PCI devices" past 50).
void t720x_device_list(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    test_support::TempFolder temp;
    const auto description = temp.path() / machine::sim::description_file_name;
    std::ofstream(description) << bench_support::crowded_machine_text(devices);
    std::size_t listed = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        const int status = t720x::run_t720x({"device", "list", "--machine", temp.path().string()}, out, err);
        if (status != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
        const std::string text = out.str();
        listed = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) - 3;
    }
    state.counters["devices"] = devices / 8 + 1;
    state.counters["rows_listed"] = static_cast<double>(listed);
}
BENCHMARK(t720x_device_list)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
