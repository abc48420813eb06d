// Reading and writing image files: our reader and writers on 1 MiB of
// content (as Intel Hex: 32-byte records, an extended segment record every
// 64 KiB; and as binary), and in the same run srec_cat and python3-intelhex
// converting the very same files. Their figures are whole-process times less
// what the same program takes to start and do nothing, so that only their
// conversion is compared with ours. Rates are of the Intel Hex text for the
// Intel Hex work and of the content for binary.
//
//   build/rel/bin/image_files_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_file_writer.h"
#include "posix/file_descriptor.h"
#include "posix/whole_io.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace core = builder::core;

constexpr std::size_t content_size = 1 << 20;
// The default block of the program: every address segment records reach.
constexpr std::size_t block_size = 0x110000;
constexpr const char* python = "/usr/bin/python3";

struct Files {
    fs::path folder;
    fs::path hex, binary, out_hex, out_binary, empty_binary;
    std::vector<std::uint8_t> content;
    std::string hex_text;

    Files() {
        char pattern[] = "/tmp/image-files-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        folder = pattern;
        hex = folder / "IN.HEX";
        binary = folder / "IN.BIN";
        out_hex = folder / "OUT.HEX";
        out_binary = folder / "OUT.BIN";
        empty_binary = folder / "EMPTY.BIN";
        content.resize(content_size);
        std::uint32_t x = 12345;
        for (auto& b : content) {
            x = x * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(x >> 16);
        }
        core::ImageOutput out(hex_text);
        if (!core::write_hex_image(out, content) || !core::write_hex_end(out) || !out.finish()) std::abort();
        put(hex, hex_text);
        put(binary, std::string(content.begin(), content.end()));
        put(empty_binary, "");
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void put(const fs::path& path, std::string_view bytes) {
        auto fd = posix::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!fd || !posix::write_all(fd->get(), bytes)) std::abort();
    }
};

Files& files() {
    static Files f;
    return f;
}

void read_hex_file(benchmark::State& bench) {
    std::vector<std::uint8_t> block(block_size);
    for (auto _ : bench) {
        const auto loaded = core::load_image_file(files().hex, block);
        if (!loaded || loaded->length != content_size) bench.SkipWithError("the file did not read back");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * files().hex_text.size()));
}
BENCHMARK(read_hex_file)->UseRealTime()->Unit(benchmark::kMillisecond);

void write_hex_file(benchmark::State& bench) {
    for (auto _ : bench) {
        auto fd = posix::open_file(files().out_hex, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        core::ImageOutput out(fd->get());
        if (!core::write_hex_image(out, files().content) || !core::write_hex_end(out) || !out.finish()) {
            bench.SkipWithError("the write failed");
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * files().hex_text.size()));
}
BENCHMARK(write_hex_file)->UseRealTime()->Unit(benchmark::kMillisecond);

void read_binary_file(benchmark::State& bench) {
    std::vector<std::uint8_t> block(block_size);
    for (auto _ : bench) {
        const auto loaded = core::load_image_file(files().binary, block);
        if (!loaded || loaded->length != content_size) bench.SkipWithError("the file did not read back");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * content_size));
}
BENCHMARK(read_binary_file)->UseRealTime()->Unit(benchmark::kMillisecond);

void write_binary_file(benchmark::State& bench) {
    for (auto _ : bench) {
        auto fd = posix::open_file(files().out_binary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        core::ImageOutput out(fd->get());
        if (!core::write_binary_image(out, files().content) || !out.finish()) bench.SkipWithError("the write failed");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * content_size));
}
BENCHMARK(write_binary_file)->UseRealTime()->Unit(benchmark::kMillisecond);

// Another program, run to its end, in seconds; its output is thrown away.
double run_seconds(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(end - start).count();
}

// The median of a few runs: what a program takes to start and end.
double start_up_seconds(const std::vector<std::string>& argv) {
    std::vector<double> runs;
    for (int i = 0; i < 9; ++i) runs.push_back(run_seconds(argv));
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

std::vector<std::string> srec_cat(const fs::path& in, const char* in_format, const fs::path& out,
                                  const char* out_format) {
    return {"/usr/bin/srec_cat", in.string(), in_format, "-o", out.string(), out_format};
}

std::vector<std::string> python_script(const std::string& script, const fs::path& in, const fs::path& out) {
    return {python, "-c", script, in.string(), out.string()};
}

const std::string python_hex_to_binary =
    "import sys\nfrom intelhex import IntelHex\nIntelHex(sys.argv[1]).tobinfile(sys.argv[2])";
const std::string python_binary_to_hex =
    "import sys\nfrom intelhex import IntelHex\nh = IntelHex()\nh.loadbin(sys.argv[1])\nh.write_hex_file(sys.argv[2])";
const std::string python_start_up = "import sys\nfrom intelhex import IntelHex";

// One conversion by another program, timed less its start-up.
void other_program(benchmark::State& bench, const std::vector<std::string>& argv,
                   const std::vector<std::string>& start_up, std::size_t bytes) {
    const double idle = start_up_seconds(start_up);
    for (auto _ : bench) {
        const double seconds = run_seconds(argv);
        if (seconds < 0) {
            bench.SkipWithError("the program failed");
            break;
        }
        bench.SetIterationTime(std::max(seconds - idle, 1e-6));
    }
    bench.counters["start_up_ms"] = idle * 1000;
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * bytes));
}

void srec_cat_read_hex(benchmark::State& bench) {
    other_program(bench, srec_cat(files().hex, "-Intel", files().out_binary, "-Binary"),
                  srec_cat(files().empty_binary, "-Binary", files().out_binary, "-Binary"), files().hex_text.size());
}
BENCHMARK(srec_cat_read_hex)->UseManualTime()->Unit(benchmark::kMillisecond);

void srec_cat_write_hex(benchmark::State& bench) {
    other_program(bench, srec_cat(files().binary, "-Binary", files().out_hex, "-Intel"),
                  srec_cat(files().empty_binary, "-Binary", files().out_binary, "-Binary"), files().hex_text.size());
}
BENCHMARK(srec_cat_write_hex)->UseManualTime()->Unit(benchmark::kMillisecond);

void python_intelhex_read_hex(benchmark::State& bench) {
    other_program(bench, python_script(python_hex_to_binary, files().hex, files().out_binary),
                  {python, "-c", python_start_up}, files().hex_text.size());
}
BENCHMARK(python_intelhex_read_hex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void python_intelhex_write_hex(benchmark::State& bench) {
    other_program(bench, python_script(python_binary_to_hex, files().binary, files().out_hex),
                  {python, "-c", python_start_up}, files().hex_text.size());
}
BENCHMARK(python_intelhex_write_hex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints the table as usual, then the rates side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value / 1e6;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // By the start of the name: Google Benchmark adds what it ran with.
        const auto rate = [&](const std::string& name) {
            const auto it = rates_.lower_bound(name);
            return it == rates_.end() || !it->first.starts_with(name) ? 0.0 : it->second;
        };
        std::printf("\nIntel Hex, MB/s of text (1 MiB of content, %zu bytes of text):\n", files().hex_text.size());
        for (const auto& [what, ours, srec, py] :
              {std::tuple{"read ", "read_hex_file", "srec_cat_read_hex", "python_intelhex_read_hex"},
              std::tuple{"write", "write_hex_file", "srec_cat_write_hex", "python_intelhex_write_hex"}}) {
            const double a = rate(ours), b = rate(srec), c = rate(py);
            std::printf("  %s  ours %8.1f   srec_cat %7.1f (x%.1f)   python3-intelhex %6.2f (x%.0f)\n", what, a, b,
                        b > 0 ? a / b : 0.0, c, c > 0 ? a / c : 0.0);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    files();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
