/*
 * Runs programs one at a time and reduces their wall and CPU times to medians. paired_medians goes
 * through the rounds and calls run_process, which returns only when the child has ended, so no two
 * contenders compete for the processor. Times gather in one list per contender, kept at the
 * contender's own index whatever the order of running.
 */
#include "bench/image_files/process_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>

extern char** environ;

namespace image_bench {

namespace {

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Takes its own copy to sort. The list must not be empty; for an even count the middle two are
// averaged, so 1, 2, 4, 9 gives 3.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

std::optional<ProcessRun> run_process(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which outlive the spawn.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    // wait4 reports this child's usage alone, where RUSAGE_CHILDREN would add up every child
    // waited for so far.
    if (::wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return ProcessRun{std::chrono::duration<double>(end - start).count(),
                      seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
}

std::vector<Medians> paired_medians(const std::vector<Contender>& contenders, int rounds) {
    const std::size_t n = contenders.size();
    std::vector<std::vector<double>> wall(n), cpu(n);
    std::vector<Medians> result(n);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            // With four contenders, round 1 runs 1, 2, 3, 0.
            const std::size_t i = (k + static_cast<std::size_t>(round)) % n;
            const Contender& c = contenders[i];
            if (result[i].failed || (c.rounds > 0 && round >= c.rounds)) continue;
            const auto run = run_process(c.argv);
            if (!run) {
                // Earlier times stay and still get a median, so callers must look at failed first.
                result[i].failed = true;
                continue;
            }
            wall[i].push_back(run->wall_seconds);
            cpu[i].push_back(run->cpu_seconds);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        result[i].runs = static_cast<int>(wall[i].size());
        if (result[i].runs == 0) {
            result[i].failed = true;
            continue;
        }
        result[i].median = {median_of(wall[i]), median_of(cpu[i])};
    }
    return result;
}

}  // namespace image_bench
