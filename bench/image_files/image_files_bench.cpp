// Reading and writing image files, two ways in one run:
//
// - in process, our reader and writers on 1 MiB of content (Intel Hex of
//   32-byte records with an extended segment record every 64 KiB, and
//   binary), from memory and through files, rates of the Intel Hex text;
// - as a user runs them: `t720x image convert` beside objcopy, srec_cat and
//   python3-intelhex converting the same files both ways, whole processes
//   in paired rounds on tmpfs, medians and ratios beside the goals, and the
//   CPU time of converting a 128-byte file beside /bin/true's. Binary to
//   Intel Hex also runs two yardsticks of the system's own part (hex_floor):
//   a plain C converter that writes the same file the same way, and the
//   same program making no text; objcopy's time over the latter is the
//   most that any converter writing a whole new file can reach here.
//
//   build/release/bin/image_files_bench [--rounds=N] [--figures=FILE] [benchmark options]
//
// --rounds=0 leaves the whole processes out. --figures=FILE writes the figures held against goals as JSON (scripts/bench
// gathers them).
//
// A tree configured with -DT720X_HEX_VECTORS=OFF gives the figures of the
// portable digit loops alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/image_files/process_runs.h"
#include "builder/core/files/hex_pairs.h"
#include "builder/core/files/image_file_reader.h"
#include "builder/core/files/image_file_writer.h"
#include "posix/file_descriptor.h"
#include "posix/whole_io.h"

namespace {

namespace fs = std::filesystem;
namespace core = builder::core;
using image_bench::Contender;

constexpr std::size_t content_size = 1 << 20;
constexpr std::size_t small_size = 128;
// The block t720x reads into: every address segment records reach.
constexpr std::size_t block_size = 0x110000;

// The goals the figures are held against.
constexpr double goal_decode_gbs = 4;
constexpr double goal_encode_gbs = 3;
constexpr double goal_over_objcopy = 2;
constexpr double goal_over_srec_cat = 10;
constexpr double goal_small_cpu_ms = 2;

std::vector<std::uint8_t> pseudo_random(std::size_t size, std::uint32_t x) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

std::string hex_of(const std::vector<std::uint8_t>& content) {
    std::string text;
    core::ImageOutput out(text);
    if (!core::write_hex_image(out, content) || !core::write_hex_end(out) || !out.finish()) std::abort();
    return text;
}

void put(const fs::path& path, std::string_view bytes) {
    auto fd = posix::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd || !posix::write_all(fd->get(), bytes)) std::abort();
}

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The files every figure uses, in a folder of their own on tmpfs where
// there is one, so that a disk's speed is no part of them.
struct Files {
    fs::path folder;
    std::vector<std::uint8_t> content = pseudo_random(content_size, 12345);
    std::vector<std::uint8_t> small = pseudo_random(small_size, 777);
    std::string hex_text = hex_of(content);

    Files() {
        std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/image-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        put(path("IN.HEX"), hex_text);
        put(path("IN.BIN"), text_of(content));
        put(path("SMALL.BIN"), text_of(small));
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string path(const char* name) const { return (folder / name).string(); }
};

Files& files() {
    static Files f;
    return f;
}

// --- in process ---

void decode_hex_memory(benchmark::State& bench) {
    std::vector<std::uint8_t> block(block_size);
    for (auto _ : bench) {
        // As t720x reads: nothing to clear, since every load here stores
        // the very same bytes and no others.
        const auto loaded = core::load_image_bytes(files().hex_text, block, 0);
        if (!loaded || loaded->length != content_size) bench.SkipWithError("the text did not read back");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * files().hex_text.size()));
}
BENCHMARK(decode_hex_memory)->UseRealTime()->Unit(benchmark::kMicrosecond);

void decode_hex_file(benchmark::State& bench) {
    std::vector<std::uint8_t> block(block_size);
    const fs::path in = files().path("IN.HEX");
    for (auto _ : bench) {
        const auto loaded = core::load_image_file(in, block, 0);
        if (!loaded || loaded->length != content_size) bench.SkipWithError("the file did not read back");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * files().hex_text.size()));
}
BENCHMARK(decode_hex_file)->UseRealTime()->Unit(benchmark::kMicrosecond);

void encode_hex_memory(benchmark::State& bench) {
    std::string text;
    text.reserve(files().hex_text.size());
    for (auto _ : bench) {
        text.clear();
        core::ImageOutput out(text);
        if (!core::write_hex_image(out, files().content) || !core::write_hex_end(out) || !out.finish()) {
            bench.SkipWithError("the write failed");
        }
        benchmark::DoNotOptimize(text.data());
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * files().hex_text.size()));
}
BENCHMARK(encode_hex_memory)->UseRealTime()->Unit(benchmark::kMicrosecond);

void encode_hex_file(benchmark::State& bench) {
    const std::string out_path = files().path("OUT.HEX");
    for (auto _ : bench) {
        auto fd = posix::open_file(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        core::ImageOutput out(fd->get());
        if (!core::write_hex_image(out, files().content) || !core::write_hex_end(out) || !out.finish()) {
            bench.SkipWithError("the write failed");
        }
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * files().hex_text.size()));
}
BENCHMARK(encode_hex_file)->UseRealTime()->Unit(benchmark::kMicrosecond);

void read_binary_file(benchmark::State& bench) {
    std::vector<std::uint8_t> block(block_size);
    const fs::path in = files().path("IN.BIN");
    for (auto _ : bench) {
        const auto loaded = core::load_image_file(in, block);
        if (!loaded || loaded->length != content_size) bench.SkipWithError("the file did not read back");
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * content_size));
}
BENCHMARK(read_binary_file)->UseRealTime()->Unit(benchmark::kMicrosecond);

// --- whole processes ---

const std::string python = "/usr/bin/python3";
const std::string python_hex_to_binary =
    "import sys\nfrom intelhex import IntelHex\nIntelHex(sys.argv[1]).tobinfile(sys.argv[2])";
const std::string python_binary_to_hex =
    "import sys\nfrom intelhex import IntelHex\nh = IntelHex()\nh.loadbin(sys.argv[1])\nh.write_hex_file(sys.argv[2])";

// How each program names the two formats, and what python3-intelhex runs.
struct Format {
    const char* file;  // the input, and the ending of each program's output
    const char* objcopy;
    const char* srec_cat;
};
constexpr Format hex_format = {"IN.HEX", "ihex", "-Intel"};
// Yardsticks of the system's part, which every converter pays: a plain C
// program that writes the same Intel Hex file as t720x, as a whole new file
// with a backup of the old one, and nothing else; and the same program
// making no text, only its system calls.
const std::string plain_c = "plain C converter";
const std::string calls_alone = "system calls alone";
constexpr Format binary_format = {"IN.BIN", "binary", "-Binary"};

// Whether two files hold the same bytes.
bool same_file(const std::string& a, const std::string& b) {
    const auto read = [](const std::string& path) {
        std::string bytes;
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            char piece[65536];
            for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, in)) > 0;) bytes.append(piece, got);
            std::fclose(in);
        }
        return bytes;
    };
    const std::string first = read(a);
    return !first.empty() && first == read(b);
}

// The same conversion by every program. Each writes a file of its own, so
// none of them replaces another's.
std::vector<Contender> conversion(const Format& from, const Format& to, const std::string& python_script) {
    const Files& f = files();
    const std::string in = f.path(from.file);
    // T720X_H.BIN from IN.HEX: t720x's backup of it, T720X_H.BAK, is not
    // the other direction's.
    const auto out = [&](const char* program) {
        return f.path(program) + "_" + std::string(from.file).substr(3, 1) + std::string(to.file).substr(2);
    };
    std::vector<Contender> contenders = {
        {"t720x", {T720X_PATH, "image", "convert", in, out("T720X")}},
        {"objcopy", {"objcopy", "-I", from.objcopy, "-O", to.objcopy, in, out("OBJCOPY")}},
        {"srec_cat", {"srec_cat", in, from.srec_cat, "-o", out("SREC"), to.srec_cat}},
        {"python3-intelhex", {python, "-c", python_script, in, out("PYTHON")}, 5},
    };
    if (&to == &hex_format) {
        // The plain C converter's file must be t720x's, and the one without
        // text as long.
        const std::string t720x_file = contenders[0].argv.back(), plain = out("PLAIN"), calls = out("CALLS");
        contenders.push_back({plain_c, {HEX_FLOOR_PATH, in, plain, f.path("PLAIN_B.BAK")}, 0, true,
                              [=] { return same_file(plain, t720x_file); }});
        contenders.push_back({calls_alone, {HEX_FLOOR_PATH, "--no-text", in, calls, f.path("CALLS_B.BAK")}, 0, true,
                              [=] { return fs::file_size(calls) == fs::file_size(t720x_file); }});
    }
    return contenders;
}


double ms(double seconds) { return seconds * 1000; }

// The figures held against goals, for `--figures=FILE`: one JSON object
// each, for scripts/bench to gather beside the other benchmarks'.
struct Figure {
    std::string name;
    double value;
    std::string unit;
    double goal;
    bool at_least;  // the goal is a floor (true) or a ceiling
    std::string note = {};
};
std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

void write_figures(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::perror(path.c_str());
        return;
    }
    std::fprintf(out, "[\n");
    for (std::size_t i = 0; i < figures().size(); ++i) {
        const Figure& f = figures()[i];
        std::fprintf(out,
                     "  {\"figure\": \"%s\", \"value\": %.4f, \"unit\": \"%s\", \"goal\": %.4f, \"at_least\": %s, "
                     "\"note\": \"%s\"}%s\n",
                     f.name.c_str(), f.value, f.unit.c_str(), f.goal, f.at_least ? "true" : "false", f.note.c_str(),
                     i + 1 < figures().size() ? "," : "");
    }
    std::fprintf(out, "]\n");
    std::fclose(out);
}

void print_goal(const std::string& name, double ratio) {
    if (name == "objcopy") std::printf(" (goal >= %.0f: %s)", goal_over_objcopy, ratio >= goal_over_objcopy ? "met" : "NOT MET");
    if (name == "srec_cat") std::printf(" (goal >= %.0f: %s)", goal_over_srec_cat, ratio >= goal_over_srec_cat ? "met" : "NOT MET");
}

// Wall time is what the user waits for; CPU time, beside it, is what a
// busy machine's waiting for a processor does not blur. The yardsticks
// come after the peers: how long t720x and objcopy take beside them.
void print_conversion(const char* what, const std::vector<Contender>& contenders, int rounds) {
    const std::string direction = what;
    const auto medians = image_bench::paired_medians(contenders, rounds);
    std::printf("  %s: median wall and CPU time, ms; how many times t720x is faster\n", what);
    const auto& ours = medians[0];
    const auto& objcopy = medians[1];
    std::string note;
    for (std::size_t i = 0; i < contenders.size(); ++i) {
        const auto& m = medians[i];
        const Contender& c = contenders[i];
        if (m.failed) {
            std::printf("    %-18s failed or missing\n", c.name.c_str());
            continue;
        }
        std::printf("    %-18s wall %8.2f  CPU %8.2f", c.name.c_str(), ms(m.median.wall_seconds), ms(m.median.cpu_seconds));
        if (c.yardstick && !ours.failed && !objcopy.failed) {
            if (!c.check()) {
                std::printf("   its file is not as it should be: left out\n");
                continue;
            }
            const double t720x_over = ours.median.wall_seconds / m.median.wall_seconds;
            const double objcopy_over = objcopy.median.wall_seconds / m.median.wall_seconds;
            std::printf("   t720x takes x%.2f its wall time, objcopy x%.2f", t720x_over, objcopy_over);
            char text[96];
            std::snprintf(text, sizeof text, "%s%s: %.2f x", note.empty() ? "" : "; ", c.name.c_str(), objcopy_over);
            note += text;
        } else if (i > 0 && !ours.failed) {
            const double ratio = m.median.wall_seconds / ours.median.wall_seconds;
            std::printf("   x%.2f wall", ratio);
            print_goal(c.name, ratio);
            const double cpu_ratio = m.median.cpu_seconds / ours.median.cpu_seconds;
            std::printf(", x%.2f CPU", cpu_ratio);
            print_goal(c.name, cpu_ratio);
        }
        std::printf("   [%d runs]\n", m.runs);
    }
    if (ours.failed) return;
    for (std::size_t i = 1; i < contenders.size(); ++i) {
        const std::string& name = contenders[i].name;
        if ((name != "objcopy" && name != "srec_cat") || medians[i].failed) continue;
        figures().push_back({"image convert 1 MiB " + direction + ", whole process, wall: times faster than " + name,
                             medians[i].median.wall_seconds / ours.median.wall_seconds, "x",
                             name == "objcopy" ? goal_over_objcopy : goal_over_srec_cat, true,
                             name == "objcopy" && !note.empty() ? "objcopy over " + note : std::string()});
    }
}

void print_small_convert(int rounds) {
    const Files& f = files();
    const std::vector<Contender> contenders = {
        {"t720x", {T720X_PATH, "image", "convert", f.path("SMALL.BIN"), f.path("SMALL.HEX")}},
        {"/bin/true", {"/bin/true"}},
    };
    const auto medians = image_bench::paired_medians(contenders, rounds * 4);
    if (medians[0].failed || medians[1].failed) {
        std::printf("  128-byte convert: failed\n");
        return;
    }
    const double cpu = ms(medians[0].median.cpu_seconds);
    char beside[64];
    std::snprintf(beside, sizeof beside, " (/bin/true %.2f ms)", ms(medians[1].median.cpu_seconds));
    figures().push_back({std::string("image convert 128 bytes binary -> Intel Hex, CPU") + beside, cpu, "ms",
                         goal_small_cpu_ms, false});
    std::printf("  128-byte binary -> hex, median CPU (user + system): t720x %.2f ms (goal <= %.0f: %s), "
                "/bin/true %.2f ms; wall %.2f / %.2f ms\n",
                cpu, goal_small_cpu_ms, cpu <= goal_small_cpu_ms ? "met" : "NOT MET",
                ms(medians[1].median.cpu_seconds), ms(medians[0].median.wall_seconds),
                ms(medians[1].median.wall_seconds));
}

// Prints the table as usual, then the figures beside their goals.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(int rounds) : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular), rounds_(rounds) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, their median stands for them.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) rates_[run.run_name.function_name] = rate->second.value / 1e9;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto rate = [&](const char* name) {
            const auto it = rates_.find(name);
            return it == rates_.end() ? 0.0 : it->second;
        };
        std::printf("\nIn process, GB/s of Intel Hex text (1 MiB of content, %zu bytes of text):\n",
                    files().hex_text.size());
        const double decode = rate("decode_hex_memory"), encode = rate("encode_hex_memory");
        figures().push_back({std::string("Intel Hex decode in process (") + (core::hex_pairs_in_vectors ? "vector" : "portable") + " path)",
                             decode, "GB/s", goal_decode_gbs, true});
        figures().push_back({std::string("Intel Hex encode in process (") + (core::hex_pairs_in_vectors ? "vector" : "portable") + " path)",
                             encode, "GB/s", goal_encode_gbs, true});
        std::printf("  decode %.2f (goal >= %.0f: %s), from a file %.2f\n", decode, goal_decode_gbs,
                    decode >= goal_decode_gbs ? "met" : "NOT MET", rate("decode_hex_file"));
        std::printf("  encode %.2f (goal >= %.0f: %s), to a file %.2f\n", encode, goal_encode_gbs,
                    encode >= goal_encode_gbs ? "met" : "NOT MET", rate("encode_hex_file"));

        if (rounds_ == 0) return;  // --rounds=0: the in-process figures alone
        std::printf("\nWhole processes in %s, %d paired rounds (python3-intelhex 5), 1 MiB of content:\n",
                    files().folder.parent_path().c_str(), rounds_);
        print_conversion("Intel Hex -> binary", conversion(hex_format, binary_format, python_hex_to_binary), rounds_);
        print_conversion("binary -> Intel Hex", conversion(binary_format, hex_format, python_binary_to_hex), rounds_);
        print_small_convert(rounds_);
    }

private:
    int rounds_;
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 21;
    std::string figures_file;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(0, std::atoi(argv[i] + 9));
        } else if (std::strncmp(argv[i], "--figures=", 10) == 0) {
            figures_file = argv[i] + 10;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 1;
    files();
    SummaryReporter reporter(rounds);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!figures_file.empty()) write_figures(figures_file);
    return 0;
}
