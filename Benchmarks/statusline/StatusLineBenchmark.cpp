// Whole runs of harbex-statusline: one process per run, a typical status-line
// JSON with limits on its standard input and no chained command, as Claude Code
// starts it on every refresh. Reports the median and the 99th percentile of
// wall time, the median CPU time (user and system, which other work on the
// machine moves less) and the page faults of a run, and for 16 runs racing on
// one bridge folder, how many samples went missing.
// HARBEX_STATUSLINE=<path> times another build of the tool (an older one, say),
// or another status-line program; HARBEX_STATUSLINE_RUNS=<n> sets the number of
// single runs (1000), for a program that takes far longer per run.
// BM_EmptyStaticProgram times a static program that does nothing, started the
// same way: the floor under any run.
// HARBEX_STATUSLINE_PEER=<path> adds BM_InterleavedWithPeer: another status-line
// program and the tool taken in turns in one run (HARBEX_STATUSLINE_PEER_RUNS of
// the other, 15 unless set, each followed by 20 of the tool), on an input both
// take (both limits' resets_at as epoch seconds), so that the machine's load
// moves both alike; it reports each one's median wall and CPU time and how
// many times the tool's median the other's is.
//
//   cmake --preset release && cmake --build --preset release --target StatusLineBenchmark
//   build/release/Benchmarks/statusline/StatusLineBenchmark

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* toolPath() {
    static const char* const path = [] {
        const char* chosen = std::getenv("HARBEX_STATUSLINE");
        return chosen && *chosen ? chosen : HARBEX_STATUSLINE_PATH;
    }();
    return path;
}

long singleRuns() {
    const char* chosen = std::getenv("HARBEX_STATUSLINE_RUNS");
    const long runs = chosen ? std::strtol(chosen, nullptr, 10) : 0;
    return runs > 0 ? runs : 1000;
}

// `sevenDayResetsAsDate`: the week's reset as a date, which some programs reject.
std::string statusLineJson(double fiveHour, bool sevenDayResetsAsDate = true) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  R"({"session_id":"2f1c","transcript_path":"/Users/me/.claude/projects/p/2f1c.jsonl",)"
                  R"("cwd":"/Users/me/src/app","model":{"id":"claude-opus-4-5","display_name":"Opus 4.5"},)"
                  R"("workspace":{"current_dir":"/Users/me/src/app","project_dir":"/Users/me/src/app"},)"
                  R"("version":"2.1.0","output_style":{"name":"default"},)"
                  R"("cost":{"total_cost_usd":1.2345,"total_duration_ms":45000,"total_api_duration_ms":2300,)"
                  R"("total_lines_added":156,"total_lines_removed":23},)"
                  R"("rate_limits":{"five_hour":{"used_percentage":%.3f,"resets_at":4102444800},)"
                  R"("seven_day":{"used_percentage":87.5,"resets_at":%s}}})",
                  fiveHour, sevenDayResetsAsDate ? R"("2099-12-15T12:00:00Z")" : "4101796800");
    return text;
}

struct Run {
    pid_t pid = -1;
    int input = -1;
    Clock::time_point start;
};

struct Cost {
    double wallMs = 0;
    double cpuMs = 0; // user and system time of the run
    double pageFaults = 0;
};

// Starts the tool with the JSON on a pipe; standard output goes to /dev/null.
Run start(const char* program, const std::string& input, char** environment) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    Run run;
    run.start = Clock::now();
    if (::posix_spawn(&run.pid, program, &actions, nullptr, argv, environment) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[0]);
    // The JSON is far below a pipe's capacity, so this never blocks. A program
    // that exits without reading (the empty one) closes the pipe first.
    const ssize_t written = ::write(pipeEnds[1], input.data(), input.size());
    if (written != static_cast<ssize_t>(input.size()) && !(written < 0 && errno == EPIPE))
        std::abort();
    ::close(pipeEnds[1]);
    return run;
}

Run start(const std::string& input, char** environment) { return start(toolPath(), input, environment); }

Cost finish(const Run& run) {
    int status = 0;
    rusage usage{};
    ::wait4(run.pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
    };
    return {std::chrono::duration<double, std::milli>(Clock::now() - run.start).count(),
            ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

struct Home {
    std::string path;
    std::vector<std::string> variables;
    std::vector<char*> environment;

    Home() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbex-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        for (char** entry = environ; *entry; ++entry) {
            if (std::string(*entry).rfind("HOME=", 0) != 0 && std::string(*entry).rfind("HARBEX_CLAUDE_HOME=", 0) != 0)
                variables.push_back(*entry);
        }
        variables.push_back("HOME=" + path);
        for (auto& variable : variables)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
    }
    ~Home() { std::filesystem::remove_all(path); }

    std::size_t sampleLines() const {
        std::ifstream file(path + "/.claude/harbex/limit-samples.jsonl");
        return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(file), {}, '\n'));
    }
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void report(benchmark::State& state, const std::vector<Cost>& costs) {
    std::vector<double> wall, cpu, faults;
    for (const auto& cost : costs) {
        wall.push_back(cost.wallMs);
        cpu.push_back(cost.cpuMs);
        faults.push_back(cost.pageFaults);
    }
    state.counters["p50_ms"] = percentile(wall, 0.50);
    state.counters["p99_ms"] = percentile(wall, 0.99);
    state.counters["cpu_p50_ms"] = percentile(cpu, 0.50);
    state.counters["faults_p50"] = percentile(faults, 0.50);
}

// One program started at a time, each with a new reading.
void timeSingleRuns(benchmark::State& state, const char* program) {
    Home home;
    std::vector<Cost> costs;
    double percentage = 0;
    for (auto _ : state) {
        // A new reading each time, so every run merges, appends and writes.
        percentage = percentage >= 99 ? 0 : percentage + 0.5;
        const Cost cost = finish(start(program, statusLineJson(percentage), home.environment.data()));
        costs.push_back(cost);
        state.SetIterationTime(cost.wallMs / 1000);
    }
    report(state, costs);
}

void BM_SingleRun(benchmark::State& state) { timeSingleRuns(state, toolPath()); }
BENCHMARK(BM_SingleRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(singleRuns());

void BM_EmptyStaticProgram(benchmark::State& state) { timeSingleRuns(state, HARBEX_EMPTY_PROGRAM_PATH); }
BENCHMARK(BM_EmptyStaticProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_SixteenConcurrentRuns(benchmark::State& state) {
    constexpr int runs = 16;
    Home home;
    std::vector<Cost> costs;
    std::size_t expected = 0;
    double percentage = 0;
    for (auto _ : state) {
        std::vector<Run> started;
        const auto batchStart = Clock::now();
        for (int i = 0; i < runs; ++i) {
            percentage += 0.001; // every reading differs, so every run that locks appends
            started.push_back(start(statusLineJson(percentage), home.environment.data()));
        }
        for (const auto& run : started)
            costs.push_back(finish(run));
        expected += runs;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - batchStart).count());
    }
    report(state, costs);
    state.counters["samples_lost"] = static_cast<double>(expected - home.sampleLines());
}
BENCHMARK(BM_SixteenConcurrentRuns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The other program and the tool in turns, each with a new reading, each in a
// home of its own: a slow run of one never lands in a quiet minute of the other.
void BM_InterleavedWithPeer(benchmark::State& state) {
    const char* peer = std::getenv("HARBEX_STATUSLINE_PEER");
    const char* chosen = std::getenv("HARBEX_STATUSLINE_PEER_RUNS");
    const long peerRuns = chosen && std::strtol(chosen, nullptr, 10) > 0 ? std::strtol(chosen, nullptr, 10) : 15;
    constexpr int toolRunsPerPeerRun = 20;
    Home toolHome, peerHome;
    std::vector<Cost> tool, other;
    double percentage = 0;
    for (auto _ : state) {
        for (long i = 0; i < peerRuns; ++i) {
            percentage = percentage >= 99 ? 0 : percentage + 0.5;
            other.push_back(finish(start(peer, statusLineJson(percentage, false), peerHome.environment.data())));
            for (int j = 0; j < toolRunsPerPeerRun; ++j) {
                percentage = percentage >= 99 ? 0 : percentage + 0.5;
                tool.push_back(
                    finish(start(toolPath(), statusLineJson(percentage, false), toolHome.environment.data())));
            }
        }
        state.SetIterationTime(1);
    }
    auto median = [](const std::vector<Cost>& costs, double Cost::*field) {
        std::vector<double> values;
        for (const auto& cost : costs)
            values.push_back(cost.*field);
        return percentile(values, 0.5);
    };
    state.counters["tool_p50_ms"] = median(tool, &Cost::wallMs);
    state.counters["tool_cpu_p50_ms"] = median(tool, &Cost::cpuMs);
    state.counters["peer_p50_ms"] = median(other, &Cost::wallMs);
    state.counters["peer_cpu_p50_ms"] = median(other, &Cost::cpuMs);
    state.counters["times_faster"] = median(other, &Cost::wallMs) / median(tool, &Cost::wallMs);
    state.counters["times_less_cpu"] = median(other, &Cost::cpuMs) / median(tool, &Cost::cpuMs);
}

} // namespace

int main(int argc, char** argv) {
    // The empty program exits without reading its input.
    std::signal(SIGPIPE, SIG_IGN);
    if (const char* peer = std::getenv("HARBEX_STATUSLINE_PEER"); peer && *peer)
        benchmark::RegisterBenchmark("BM_InterleavedWithPeer", BM_InterleavedWithPeer)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
