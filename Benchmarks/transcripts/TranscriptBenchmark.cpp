// Ingestion of a synthetic Claude Code projects tree of a gigabyte or more:
//   1. a cold pass into an empty database (MB/s of transcript bytes, requests/s),
//   2. a pass with nothing changed,
//   3. a pass after a turn was appended to 1 % of the files,
// with the process's peak resident memory after each. The tree is written on
// the first run (in a child process, so that its memory doesn't count) and
// kept for later runs.
//
//   TranscriptBenchmark [--dir /tmp/harbex-transcripts] [--gigabytes 1.1] [--files 5000] [--regenerate]
//                       [--workers N]   (threads that read and decode while the main one writes; 0: it reads too)
//                       [--chunk-kb K]  (bytes per read; the ingestor's default unless given)
//                       [--no-parser]   (leave out the parser-alone pass, for a profile of the ingestor alone)
//                       [--database-only] (time only the database's writes of the decoded tree)
//                       [--no-first-fill] (the cold pass writes row by row, as into a history with requests)

#include "Foundation/FileSystem.h"
#include "SyntheticProjects.h"
#include "Usage/History/ClaudePaths.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"
#include "Usage/History/ClaudeTranscriptParser.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harbex;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double cpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double peakMegabytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

std::uint64_t treeBytes(const std::vector<std::string>& files) {
    std::uint64_t total = 0;
    for (const auto& file : files)
        if (const auto info = FileSystem::fileInfo(file))
            total += static_cast<std::uint64_t>(info->size);
    return total;
}

// Only the parser over the same reads as the ingestor, for the share the database takes.
// Reads each file chunk by chunk as the ingestor does, carrying an unfinished
// line over to the next chunk, and hands every chunk's parse to `take`.
template <typename Take>
void forEachChunk(const std::vector<std::string>& files, Take take) {
    constexpr std::size_t chunk = ClaudeTranscriptIngestor::defaultChunkSize;
    std::vector<char> buffer(chunk + 64);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::size_t carried = 0;
        while (in) {
            if (buffer.size() < carried + chunk + 64)
                buffer.resize(carried + chunk + 64);
            in.read(buffer.data() + carried, static_cast<std::streamsize>(chunk));
            const std::size_t got = carried + static_cast<std::size_t>(in.gcount());
            if (got == carried)
                break;
            auto parsed = ClaudeTranscriptParser::parse(std::string_view(buffer.data(), got), std::nullopt, 64);
            const std::size_t consumed = parsed.consumed;
            take(file, std::move(parsed));
            carried = got - consumed;
            std::memmove(buffer.data(), buffer.data() + consumed, carried);
        }
    }
}

void parseOnly(const std::vector<std::string>& files, std::uint64_t bytes) {
    std::uint64_t requests = 0;
    const auto start = std::chrono::steady_clock::now();
    forEachChunk(files,
                 [&](const std::string&, ClaudeTranscriptParser::Chunk parsed) { requests += parsed.requests.size(); });
    const double elapsed = seconds(start);
    std::printf("parser alone:      %.2f s, %.0f MB/s, %.0f requests/s\n", elapsed, bytes / 1e6 / elapsed,
                requests / elapsed);
}

// Only the database's share: every chunk decoded beforehand, then written as
// the ingestor writes them (one savepoint per chunk, one commit per 64 MB) into
// a fresh database next to the real one.
void writerOnly(const std::vector<std::string>& files, const std::string& databasePath) {
    struct Decoded {
        const std::string* file;
        std::vector<ClaudeRequest> requests;
        std::uint64_t bytes;
    };
    std::vector<Decoded> chunks;
    forEachChunk(files, [&](const std::string& file, ClaudeTranscriptParser::Chunk parsed) {
        chunks.push_back({&file, std::move(parsed.requests), parsed.consumed});
    });
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(databasePath + suffix);
    auto opened = ClaudeUsageDatabase::open(databasePath);
    if (!opened)
        return;
    auto database = std::move(*opened);
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t inBatch = 0;
    std::size_t rows = 0;
    for (const auto& decoded : chunks) {
        if (!database->batchOpen())
            (void)database->beginBatch();
        (void)database->transaction([&]() -> ClaudeUsageDatabase::Result<void> {
            if (auto inserted = database->insert(decoded.requests, *decoded.file, Date(0)); !inserted)
                return inserted;
            return database->setFileState(*decoded.file, {decoded.bytes, 1, decoded.bytes, 0}, Date(0));
        });
        rows += decoded.requests.size();
        if ((inBatch += decoded.bytes) >= 64 * 1024 * 1024) {
            (void)database->commitBatch();
            inBatch = 0;
        }
    }
    if (database->batchOpen())
        (void)database->commitBatch();
    std::printf("database alone:    %.2f s (%.2f s of CPU), %zu chunks, %zu requests\n", seconds(start),
                cpuSeconds() - cpuBefore, chunks.size(), rows);
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(databasePath + suffix);
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = "/tmp/harbex-transcripts";
    double gigabytes = 1.1;
    int fileCount = 5000;
    bool regenerate = false;
    bool parserAlone = true;
    bool databaseOnly = false;
    bool firstFill = true;
    std::size_t workers = ClaudeTranscriptIngestor::defaultWorkers();
    std::size_t chunkSize = ClaudeTranscriptIngestor::defaultChunkSize;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--gigabytes" && i + 1 < argc)
            gigabytes = std::stod(argv[++i]);
        else if (arg == "--files" && i + 1 < argc)
            fileCount = std::stoi(argv[++i]);
        else if (arg == "--workers" && i + 1 < argc)
            workers = static_cast<std::size_t>(std::max(0, std::stoi(argv[++i])));
        else if (arg == "--chunk-kb" && i + 1 < argc)
            chunkSize = static_cast<std::size_t>(std::max(4, std::stoi(argv[++i]))) * 1024;
        else if (arg == "--regenerate")
            regenerate = true;
        else if (arg == "--no-parser")
            parserAlone = false;
        else if (arg == "--database-only")
            databaseOnly = true;
        else if (arg == "--no-first-fill")
            firstFill = false;
        else {
            std::fprintf(stderr,
                         "usage: %s [--dir D] [--gigabytes G] [--files N] [--regenerate] [--workers N] [--chunk-kb K] "
                         "[--no-parser] [--database-only] [--no-first-fill]\n",
                         argv[0]);
            return 2;
        }
    }

    const ClaudePaths paths(dir + "/home");
    if (regenerate)
        std::filesystem::remove_all(paths.projects());
    if (!FileSystem::isDirectory(paths.projects())) {
        std::printf("writing %.2f GB in %d files under %s …\n", gigabytes, fileCount, paths.projects().c_str());
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            SyntheticProjects tree{paths.projects(), static_cast<std::uint64_t>(gigabytes * 1e9), fileCount};
            const auto written = tree.write();
            std::printf("written: %zu files, %.2f GB, %llu lines, %llu assistant lines\n", written.files.size(),
                        written.bytes / 1e9, static_cast<unsigned long long>(written.lines),
                        static_cast<unsigned long long>(written.assistantLines));
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    auto files = ClaudeTranscriptIngestor::transcriptFiles(paths.projects());
    const std::uint64_t bytes = treeBytes(files);
    std::uint64_t largest = 0;
    for (const auto& file : files)
        largest = std::max<std::uint64_t>(largest, static_cast<std::uint64_t>(FileSystem::fileInfo(file)->size));
    std::printf("tree: %zu files, %.2f GB, largest %.0f MB (warm page cache), %zu workers\n", files.size(), bytes / 1e9,
                largest / 1e6, workers);

    if (databaseOnly) {
        writerOnly(files, dir + "/writer-only.sqlite");
        return 0;
    }
    if (parserAlone)
        parseOnly(files, bytes);

    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(paths.database() + suffix);
    auto opened = ClaudeUsageDatabase::open(paths.database());
    if (!opened) {
        std::fprintf(stderr, "can't open the database: %s\n", opened.error().message.c_str());
        return 1;
    }
    auto database = std::move(*opened);
    ClaudeTranscriptIngestor ingestor(*database, paths);
    ingestor.workers = workers;
    ingestor.chunkSize = chunkSize;
    if (!firstFill)
        ingestor.firstFillAbove = UINT64_MAX;

    const double cpuBefore = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    auto report = ingestor.ingestAll();
    double elapsed = seconds(start);
    std::printf("1. cold:          %.2f s (%.2f s of CPU), %.0f MB/s, %.0f requests/s (%lld found, %lld stored, "
                "%lld malformed, %lld failed), peak %.0f MB\n",
                elapsed, cpuSeconds() - cpuBefore, bytes / 1e6 / elapsed, report.requestsFound / elapsed,
                static_cast<long long>(report.requestsFound), static_cast<long long>(*database->requestCount()),
                static_cast<long long>(report.malformedLines), static_cast<long long>(report.failedFiles),
                peakMegabytes());

    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        start = std::chrono::steady_clock::now();
        report = ingestor.ingestAll();
        best = std::min(best, seconds(start));
    }
    std::printf("2. unchanged:     %.1f ms (best of 5, %lld files read), peak %.0f MB\n", best * 1e3,
                static_cast<long long>(report.filesRead), peakMegabytes());

    // The generator's own text would count against the ingestor's memory, so
    // the appending happens in a child too.
    const std::uint64_t before = treeBytes(files);
    std::fflush(stdout);
    if (const pid_t child = ::fork(); child == 0) {
        for (std::size_t i = 0; i < files.size(); i += 100)
            SyntheticProjects::appendTurn(files[i], 1000 + i);
        ::_exit(0);
    } else {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    const std::uint64_t appended = treeBytes(files) - before;
    start = std::chrono::steady_clock::now();
    report = ingestor.ingestAll();
    elapsed = seconds(start);
    std::printf("3. 1%% appended:   %.1f ms (%lld files read, %.1f MB new, %lld requests), peak %.0f MB\n",
                elapsed * 1e3, static_cast<long long>(report.filesRead), appended / 1e6,
                static_cast<long long>(report.requestsFound), peakMegabytes());
    return 0;
}
