/*
 * Times the usage database at writing many requests, summing them by day and looking up a
 * transcript's stored position. makeRequests produces rows that depend only on their index, and
 * insertInChunks stores them one transaction per chunk along with the file's position. The write
 * benchmark makes a new database for each iteration, while the two read benchmarks share one of a
 * million requests, built when first asked for. Any database failure aborts the process, so no
 * figure is printed for work that did not succeed.
 */
#include "Usage/History/ClaudeUsageDatabase.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace harbex;

namespace {

constexpr double day = 86400; // seconds
// A fixed moment keeps the timestamps and the summary's cut-off the same from run to run.
const Date now(1'780'000'000);

const char* const models[] = {"claude-opus-4-8", "claude-sonnet-4-5", "claude-haiku-4-5", "claude-fable-5"};

// Returns an empty string if the folder can't be made.
std::string temporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "harbex-db-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

std::vector<ClaudeRequest> makeRequests(std::size_t first, std::size_t count, double spanSeconds, std::size_t total) {
    std::vector<ClaudeRequest> requests;
    requests.reserve(count);
    for (std::size_t index = first; index < first + count; ++index) {
        ClaudeRequest request;
        request.messageID = "msg_" + std::to_string(index);
        request.requestID = "req_" + std::to_string(index);
        // The index counts over the whole fill, not the chunk, so the chunks join without gaps. A
        // million requests over 30 days lie 2.592 seconds apart, the last one that far before now.
        request.timestamp = now - spanSeconds + spanSeconds * static_cast<double>(index) / static_cast<double>(total);
        request.model = models[index % 4];
        request.inputTokens = 1200;
        request.outputTokens = 800;
        request.cacheWriteTokens = 5000;
        request.cacheWrite1hTokens = 1000;
        request.cacheReadTokens = 40000;
        request.session = "session-" + std::to_string(index / 500);
        request.project = "harbex";
        requests.push_back(std::move(request));
    }
    return requests;
}

std::unique_ptr<ClaudeUsageDatabase> openOrDie(const std::string& path) {
    auto opened = ClaudeUsageDatabase::open(path);
    if (!opened)
        std::abort();
    return std::move(*opened);
}

// The total must be a multiple of the chunk, since every pass makes a full chunk; a remainder
// would run past the total and give timestamps after now. 200,000 in chunks of 5,000 make 40
// files, a million make 200.
void insertInChunks(ClaudeUsageDatabase& database, std::size_t total, std::size_t chunk, double span) {
    for (std::size_t first = 0; first < total; first += chunk) {
        const auto requests = makeRequests(first, chunk, span, total);
        const std::string file = "/transcripts/" + std::to_string(first / chunk) + ".jsonl";
        auto written = database.transaction([&]() -> ClaudeUsageDatabase::Result<void> {
            auto inserted = database.insert(requests, file, now);
            if (!inserted)
                return inserted;
            return database.setFileState(file, {first + chunk, 42, first + chunk}, now);
        });
        if (!written)
            std::abort();
    }
}

// 200,000 requests in chunks of 5,000, one transaction per chunk, as the
// transcript ingestor writes them.
void UpsertRequests(benchmark::State& state) {
    constexpr std::size_t total = 200'000;
    for (auto _ : state) {
        // Making the folder and opening the database stay out of the measured time.
        state.PauseTiming();
        const auto folder = temporaryFolder();
        auto database = openOrDie(folder + "/AI Usage.sqlite");
        state.ResumeTiming();
        insertInChunks(*database, total, 5'000, 90 * day);
        state.PauseTiming();
        // Closes the database before its files are deleted.
        database.reset();
        std::filesystem::remove_all(folder);
        // The timer has to run again by the end of each iteration, as the library stops it itself
        // after the last one.
        state.ResumeTiming();
    }
    // Lets the library report requests per second; 3 iterations count as 600,000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(UpsertRequests)->Unit(benchmark::kMillisecond)->Iterations(3);

struct MillionRequests {
    std::string folder = temporaryFolder();
    std::unique_ptr<ClaudeUsageDatabase> database;

    MillionRequests() {
        database = openOrDie(folder + "/AI Usage.sqlite");
        insertInChunks(*database, 1'000'000, 5'000, 30 * day);
    }
    ~MillionRequests() {
        database.reset();
        std::filesystem::remove_all(folder);
    }
};

// Built on the first call and kept until the process exits, so a run filtered to the write
// benchmark alone never pays for it.
MillionRequests& millionRequests() {
    static MillionRequests shared;
    return shared;
}

// The last 30 days by local day and model, over a table of 1,000,000 requests
// that all fall within them.
void MonthlySummary(benchmark::State& state) {
    // Fetched ahead of the loop, so a first call that has to fill the table is not timed.
    auto& database = *millionRequests().database;
    for (auto _ : state) {
        auto days = database.claudeUsageByDay(now - 30 * day);
        if (!days)
            std::abort();
        benchmark::DoNotOptimize(days->size());
    }
}
BENCHMARK(MonthlySummary)->Unit(benchmark::kMillisecond);

// A scan asks for the stored position of every transcript; most are unchanged.
void UnchangedFileLookup(benchmark::State& state) {
    auto& database = *millionRequests().database;
    std::size_t index = 0;
    for (auto _ : state) {
        // Wraps over 0 to 199, exactly the 200 names the shared fill stored, so each lookup finds
        // a row. Building the name is part of the measured time.
        auto found = database.fileState("/transcripts/" + std::to_string(index++ % 200) + ".jsonl");
        // Two separate failures: the query went wrong, or it worked but has no entry for the file.
        if (!found || !*found)
            std::abort();
        benchmark::DoNotOptimize(found->value().offset);
    }
}
BENCHMARK(UnchangedFileLookup);

} // namespace

BENCHMARK_MAIN();
