// The simulated PC as its bus fills: a port access, pcidiag's whole
// diagnostics run on a board behind every other device, and opening the
// machine, each on a bus of a few devices and on one of 16,000.
//
// Goals: a port access costs the same on both buses; the diagnostics take
// about as long behind 16,000 devices as behind four (before the simulator
// looked ports up in one step, 1.14 s against 11 ms); a machine of 16,000
// devices opens in under 1.5 times the plain JSON parse of its description
// (x_json_parse).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "bench/sim/made_machine.h"
#include "diag/pcidiag.h"
#include "screen/headless_display.h"
#include "screen/keys.h"
#include "screen/program_exit.h"
#include "testing/temp_folder.h"

namespace {

std::filesystem::path write_crowded(const std::filesystem::path& folder, int devices, bool bars = true) {
    bench_support::clear_folder(folder);
    const auto path = folder / machine::sim::description_file_name;
    std::ofstream(path) << bench_support::crowded_machine_text(devices, bars);
    return path;
}

std::unique_ptr<machine::Machine> open_crowded(const std::filesystem::path& folder, int devices) {
    auto m = machine::sim::open_sim_machine(write_crowded(folder, devices));
    if (!m) throw std::runtime_error(m.error());
    return std::move(*m);
}

// A read of a port the board behind all the devices decodes: the add-on
// side's AGCSTS.
void port_read(benchmark::State& state) {
    test_support::TempFolder temp;
    auto m = open_crowded(temp.path(), static_cast<int>(state.range(0)));
    constexpr std::uint16_t agcsts = 0x33C;
    for (auto _ : state) benchmark::DoNotOptimize(m->in32(agcsts));
    state.counters["devices"] = static_cast<double>(state.range(0));
}
BENCHMARK(port_read)->Arg(4)->Arg(16000);

// pcidiag from its banner through one diagnostics run to its end.
void pcidiag_diagnostics(benchmark::State& state) {
    test_support::CurrentFolder here;
    std::filesystem::create_directory(here.path() / "machine");
    for (auto _ : state) {
        state.PauseTiming();
        auto m = open_crowded(here.path() / "machine", static_cast<int>(state.range(0)));
        screen::HeadlessDisplay display;
        namespace key = screen::key;
        display.add_keys({key::space, key::enter, key::of_char('3'), key::space, key::of_char('q')});
        state.ResumeTiming();
        try {
            diag::pcidiag_main(display, *m);
        } catch (const screen::ProgramExit&) {
        } catch (const screen::KeysExhausted& dry) {
            state.SkipWithError(dry.what());
        }
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.counters["devices"] = static_cast<double>(state.range(0));
}
BENCHMARK(pcidiag_diagnostics)->Arg(4)->Arg(16000)->Unit(benchmark::kMillisecond);

// Opening (powering on) the machine against parsing its description's JSON
// and nothing more, the two paired in each iteration and compared by
// their medians, so that a busy machine slows both alike. Devices that
// give their place and IDs alone (the second argument 0) make the least
// JSON for the reader's own work to hide in: 2.3 times the parse before
// the reader took the devices one by one as the text went by.
void open_machine(benchmark::State& state) {
    test_support::TempFolder temp;
    const int devices = static_cast<int>(state.range(0));
    const bool bars = state.range(1) != 0;
    const auto path = write_crowded(temp.path(), devices, bars);
    const std::string text = bench_support::crowded_machine_text(devices, bars);
    auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> parse, opened;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
        parse.push_back(since(start));
        start = std::chrono::steady_clock::now();
        const auto m = machine::sim::open_sim_machine(path);
        const double took = since(start);
        if (!m) state.SkipWithError(m.error().c_str());
        // Powering off is not part of it.
        state.SetIterationTime(took);
        opened.push_back(took);
    }
    std::sort(parse.begin(), parse.end());
    std::sort(opened.begin(), opened.end());
    state.counters["devices"] = devices;
    state.counters["json_parse_ms"] = 1000 * parse[parse.size() / 2];
    state.counters["x_json_parse"] = opened[opened.size() / 2] / parse[parse.size() / 2];
    state.counters["goal_x_json_parse"] = 1.5;
}
BENCHMARK(open_machine)
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
