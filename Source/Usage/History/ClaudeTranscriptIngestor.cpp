#include "Usage/History/ClaudeTranscriptIngestor.h"

#include "Foundation/FileSystem.h"
#include "Usage/History/ClaudeTranscriptParser.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace harbex {

namespace {

// What the parser may read past a line while decoding it in place.
constexpr std::size_t decoderPadding = 64; // bytes
// Decoded chunks a worker may hold for the writer before it waits. They are a
// small fraction of the chunk's bytes, so this costs little memory and lets a
// worker go on reading while the writer commits.
constexpr std::size_t chunksAhead = 16;
// How far past the file being written the workers may start new files: with
// the writer busy on a large file, small ones would otherwise pile up decoded.
// They may go further while the files started ahead hold less than
// `bytesAhead` to read: a file is read by one worker alone, and one large file
// otherwise kept the others waiting for the writer to get past it, which
// waits for that worker. What they decode is a few percent of what they read.
constexpr std::size_t filesAheadPerWorker = 4;
constexpr std::uint64_t bytesAhead = 256 * 1024 * 1024; // of transcript
// Transcript bytes a pass writes in one transaction at most. A pass commits
// its first chunk alone, so that what it found shows at once in the app, then
// batches twice as large each time up to this: a cold pass commits a few
// times rather than once per chunk, and holds the write lock no longer than
// it takes to read this much (a fraction of a second).
constexpr std::uint64_t batchLimit = 64 * 1024 * 1024; // bytes
// A pass into a history without requests writes this much of it in its
// first batch, the database's first fill (see beginFirstFill): about a second
// of reading and writing, for which the batch holds the write lock.
constexpr std::uint64_t firstFillLimit = 1024 * 1024 * 1024; // bytes

// Whether `path` has nothing new to read, by the position stored for it.
bool isUnchanged(const std::string& path, const std::map<std::string, ClaudeUsageDatabase::FileState>& known) {
    const auto state = known.find(path);
    if (state == known.end())
        return false;
    const auto file = IncrementalLogReader::examine(path);
    return file && IncrementalLogReader::plan(state->second, *file).start == IncrementalLogReader::Start::skip;
}

std::optional<std::string> projectOf(const std::string& path) {
    return FileSystem::lastPathComponent(FileSystem::deletingLastPathComponent(path));
}

} // namespace

struct ClaudeTranscriptIngestor::Parsed {
    std::vector<ClaudeRequest> requests; // each identity once
    std::int64_t found = 0;              // records with usage, repeats included
    std::int64_t malformed = 0;
    std::uint64_t bytes = 0; // of the chunk's lines
    ClaudeUsageDatabase::FileState advanced;
};

// A file with new bytes, as the writer planned it, and what its worker hands over.
struct ClaudeTranscriptIngestor::Pending {
    std::string path;
    IncrementalLogReader::Plan plan;
    std::optional<Error> planFailure; // the stored position couldn't be read

    // Guarded by the pass's lock.
    std::deque<Parsed> chunks;
    bool finished = false;
    std::optional<Error> readFailure;
    std::optional<Error> rejected; // a commit failed: the worker stops reading the file
};

ClaudeTranscriptIngestor::ClaudeTranscriptIngestor(ClaudeUsageDatabase& database, ClaudePaths paths,
                                                   std::function<Date()> now)
    : database(database), paths_(std::move(paths)), now(std::move(now)), reader("transcript", decoderPadding) {}

ClaudeTranscriptIngestor::~ClaudeTranscriptIngestor() = default;

std::size_t ClaudeTranscriptIngestor::defaultWorkers() {
    // Measured on a 0.7 GB tree of 800 files, cold, on seven cores: with the
    // history's first fill writing plain rows the writer keeps up with several
    // readers, and the workers may read past a large file: one reader took
    // 0.47-0.51 s, two 0.29-0.30 s, three 0.25-0.26 s, four 0.23-0.25 s and
    // five no less. Past that the copy out of the page cache and the marker
    // search, which stream memory, slow down for all. Two cores are left to
    // the writer and the rest of the machine; on two cores one reader.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<std::size_t>(std::clamp(cores - 2, 1, 4));
}

std::vector<std::string> ClaudeTranscriptIngestor::transcripts() const { return transcriptFiles(paths_.projects()); }

std::vector<std::string> ClaudeTranscriptIngestor::transcriptFiles(const std::string& folder) {
    std::vector<std::string> files;
    FileSystem::walkDirectory(folder, [&](const FileSystem::WalkEntry& entry) {
        if (!entry.name.empty() && entry.name.front() == '.')
            return FileSystem::WalkDecision::skipDescendants;
        if (FileSystem::pathExtension(entry.name) == "jsonl")
            files.push_back(entry.path);
        return FileSystem::WalkDecision::continueWalking;
    });
    return files;
}

ClaudeTranscriptIngestor::Report ClaudeTranscriptIngestor::ingestAll() {
    // A pass that ends by an exception leaves no batch open behind it; the
    // chunks in it are read again by the next pass.
    struct BatchGuard {
        ClaudeUsageDatabase& database;
        ~BatchGuard() { database.rollbackBatch(); }
    } guard{database};
    batchTarget = 0;
    Report report;
    // One read of every stored position lets unchanged files be passed over
    // without a query each. Positions only move forward while a file keeps its
    // inode and does not shrink, so one that was already at its end still is,
    // whatever another process stored since; any other file is asked afresh.
    auto known = database.fileStates();
    std::vector<std::string> changed;
    for (const auto& file : transcripts()) {
        if (!known || !isUnchanged(FileSystem::standardizedPath(file), *known))
            changed.push_back(file);
    }

    if (workers > 0 && changed.size() > 1) {
        std::vector<Pending> pending = planned(changed);
        // Threads cost more than they save on a pass with a chunk or less to
        // read, which is what most passes find: a turn or two appended.
        std::uint64_t toRead = 0;
        for (const auto& file : pending)
            toRead += file.plan.file.size - std::min(file.plan.offset, file.plan.file.size);
        if (toRead > chunkSize) {
            if (toRead >= firstFillAbove)
                beginFirstFill();
            report = ingestInParallel(pending);
            endBatch();
            return settled(report);
        }
    }

    ingestOneByOne(changed, report);
    endBatch();
    return settled(report);
}

// The changed files with new bytes to read, each with its plan or the failure to make one.
std::vector<ClaudeTranscriptIngestor::Pending>
ClaudeTranscriptIngestor::planned(const std::vector<std::string>& changed) {
    std::vector<std::string> paths;
    std::vector<IncrementalLogReader::File> examined;
    for (const auto& file : changed) {
        auto path = FileSystem::standardizedPath(file);
        if (const auto found = IncrementalLogReader::examine(path)) {
            paths.push_back(std::move(path));
            examined.push_back(*found);
        } // else vanished since the listing: neither read nor failed
    }
    // Asked together: a cold pass asks for every file.
    const auto stored = database.fileStates(paths);
    std::vector<Pending> pending;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        Pending next;
        next.path = std::move(paths[index]);
        if (!stored)
            next.planFailure = stored.error().error();
        else if ((next.plan = IncrementalLogReader::plan((*stored)[index], examined[index])).start ==
                 IncrementalLogReader::Start::skip)
            continue;
        pending.push_back(std::move(next));
    }
    return pending;
}

// A file that fails is counted and the pass goes on.
void ClaudeTranscriptIngestor::ingestOneByOne(const std::vector<std::string>& changed, Report& report) {
    for (const auto& file : changed) {
        if (stopRequested && stopRequested())
            break;
        const auto result = ingestFile(file);
        if (!result) {
            ++report.failedFiles;
            continue;
        }
        report.requestsFound += result->requests;
        report.malformedLines += result->malformed;
        if (result->read)
            ++report.filesRead;
        counted(*result);
    }
}

// What the writer and the workers of one parallel pass share; guarded by `lock`
// where not said otherwise. The workers take files in the listing's order and
// read them chunk by chunk; the writer commits each file's chunks as they come,
// file after file in the same order.
struct ClaudeTranscriptIngestor::ParallelPass {
    ParallelPass(ClaudeTranscriptIngestor& ingestor, std::vector<Pending>& pending);

    bool mayStart() const;
    bool asksToStop() const { return ingestor.stopRequested && ingestor.stopRequested(); }
    void work();
    Expected<void> readFile(IncrementalLogReader& reader, Pending& file, std::size_t index);
    Expected<void> handOver(Pending& file, std::size_t index, Parsed chunk);
    Report write();
    std::optional<Error> writeFile(Pending& file, FileResult& result);
    void end();

    ClaudeTranscriptIngestor& ingestor;
    std::vector<Pending>& pending;
    std::mutex lock;
    std::condition_variable handedOver; // a chunk or a file's end, for the writer
    std::condition_variable taken;      // room for a worker, or the pass ending
    std::size_t nextFile = 0;           // the next file for a worker to take
    std::size_t writing = 0;            // the file the writer commits
    std::size_t waitingWorkers = 0;     // so that the writer wakes them only when one waits
    // Chunks the writer has written, for a worker to free: their strings were
    // allocated on the workers' threads, and freeing them on the writer's cost
    // the writer, whose pace is the pass's, a share of its time in the allocator.
    std::vector<Parsed> spent;
    std::atomic<bool> stopping = false; // read without the lock
    const std::size_t workerCount;
    const std::size_t filesAhead;
    std::vector<std::uint64_t> readBefore; // bytes to read in the files before each
};

ClaudeTranscriptIngestor::ParallelPass::ParallelPass(ClaudeTranscriptIngestor& ingestor, std::vector<Pending>& pending)
    : ingestor(ingestor), pending(pending), workerCount(std::min(ingestor.workers, pending.size())),
      filesAhead(workerCount * filesAheadPerWorker), readBefore(pending.size() + 1, 0) {
    for (std::size_t index = 0; index < pending.size(); ++index) {
        const auto& plan = pending[index].plan;
        readBefore[index + 1] = readBefore[index] + (plan.file.size - std::min(plan.offset, plan.file.size));
    }
}

// Whether a worker may take the next file.
bool ClaudeTranscriptIngestor::ParallelPass::mayStart() const {
    return nextFile < writing + filesAhead || readBefore[nextFile] - readBefore[writing + 1] < bytesAhead;
}

// A worker: takes the next file while it may and reads it to its end or the pass's.
void ClaudeTranscriptIngestor::ParallelPass::work() {
    IncrementalLogReader workerReader("transcript", decoderPadding);
    for (;;) {
        std::unique_lock held(lock);
        ++waitingWorkers;
        taken.wait(held, [&] { return stopping || nextFile >= pending.size() || mayStart(); });
        --waitingWorkers;
        if (stopping || nextFile >= pending.size())
            return;
        const std::size_t index = nextFile++;
        Pending& file = pending[index];
        held.unlock();

        Expected<void> read;
        if (file.planFailure)
            read = *file.planFailure;
        else
            read = readFile(workerReader, file, index);
        held.lock();
        file.finished = true;
        if (!read)
            file.readFailure = read.error();
        if (index == writing)
            handedOver.notify_one();
    }
}

Expected<void> ClaudeTranscriptIngestor::ParallelPass::readFile(IncrementalLogReader& reader, Pending& file,
                                                                std::size_t index) {
    const auto project = projectOf(file.path);
    return reader.read(
        file.path, file.plan, ingestor.chunkSize,
        [&](const IncrementalLogReader::Lines& lines) { return handOver(file, index, parseChunk(lines, project)); },
        [&] { return stopping.load(); });
}

// Hands a decoded chunk to the writer once the file holds fewer than
// `chunksAhead`, and frees the chunks the writer is done with.
Expected<void> ClaudeTranscriptIngestor::ParallelPass::handOver(Pending& file, std::size_t index, Parsed chunk) {
    std::vector<Parsed> written;
    std::unique_lock room(lock);
    written.swap(spent);
    ++waitingWorkers;
    taken.wait(room, [&] { return stopping || file.rejected || file.chunks.size() < chunksAhead; });
    --waitingWorkers;
    if (file.rejected)
        return *file.rejected;
    if (stopping)
        return makeError("The pass was stopped.");
    file.chunks.push_back(std::move(chunk));
    if (index == writing)
        handedOver.notify_one();
    room.unlock(); // `written` is freed after this, outside the lock
    return {};
}

// The writer, asking `stopRequested` where a serial pass would: before each file and each chunk.
ClaudeTranscriptIngestor::Report ClaudeTranscriptIngestor::ParallelPass::write() {
    Report report;
    for (std::size_t index = 0; index < pending.size() && !stopping; ++index) {
        if (index > 0) {
            std::lock_guard held(lock);
            writing = index;
            if (waitingWorkers > 0)
                taken.notify_all();
        }
        Pending& file = pending[index];
        if (asksToStop()) {
            stopping = true;
            break;
        }
        FileResult result;
        if (writeFile(file, result)) {
            ++report.failedFiles;
            continue;
        }
        result.read = true;
        report.requestsFound += result.requests;
        report.malformedLines += result.malformed;
        ++report.filesRead;
        ingestor.counted(result);
    }
    return report;
}

// Commits the file's chunks as its worker hands them over; the failure that
// ended the file, if one did.
std::optional<Error> ClaudeTranscriptIngestor::ParallelPass::writeFile(Pending& file, FileResult& result) {
    for (;;) {
        std::unique_lock held(lock);
        handedOver.wait(held, [&] { return !file.chunks.empty() || file.finished; });
        if (file.chunks.empty())
            return file.readFailure;
        Parsed chunk = std::move(file.chunks.front());
        file.chunks.pop_front();
        if (waitingWorkers > 0)
            taken.notify_all();
        held.unlock();

        if (asksToStop()) {
            stopping = true;
            return std::nullopt;
        }
        if (auto written = ingestor.commit(file.path, chunk); !written) {
            held.lock();
            file.rejected = written.error();
            file.chunks.clear();
            taken.notify_all();
            return written.error();
        }
        result.requests += chunk.found;
        result.malformed += chunk.malformed;
        held.lock();
        spent.push_back(std::move(chunk));
    }
}

void ClaudeTranscriptIngestor::ParallelPass::end() {
    std::lock_guard held(lock);
    stopping = true;
    taken.notify_all();
}

ClaudeTranscriptIngestor::Report ClaudeTranscriptIngestor::ingestInParallel(std::vector<Pending>& pending) {
    ParallelPass pass(*this, pending);
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < pass.workerCount; ++i)
        threads.emplace_back([&pass] { pass.work(); });
    Report report = pass.write();
    pass.end();
    return report; // the workers are joined as `threads` ends
}

ClaudeTranscriptIngestor::Parsed ClaudeTranscriptIngestor::parseChunk(const IncrementalLogReader::Lines& lines,
                                                                      const std::optional<std::string>& project) {
    auto chunk = ClaudeTranscriptParser::parse(lines.text, project, lines.readablePadding);
    Parsed parsed;
    parsed.found = static_cast<std::int64_t>(chunk.requests.size());
    parsed.malformed = chunk.malformedLines;
    parsed.advanced = lines.advanced;
    parsed.bytes = lines.text.size();
    // A streamed message is written once per update with growing counts; the
    // database keeps the largest of each count and the first record's other
    // fields, so folding them here stores the same row with fewer writes.
    std::unordered_map<std::string, std::size_t> seen;
    seen.reserve(chunk.requests.size());
    parsed.requests.reserve(chunk.requests.size());
    for (auto& request : chunk.requests) {
        std::string identity = request.messageID;
        identity += '\0';
        identity += request.requestID;
        const auto [at, added] = seen.try_emplace(std::move(identity), parsed.requests.size());
        if (added) {
            parsed.requests.push_back(std::move(request));
            continue;
        }
        ClaudeRequest& first = parsed.requests[at->second];
        first.inputTokens = std::max(first.inputTokens, request.inputTokens);
        first.outputTokens = std::max(first.outputTokens, request.outputTokens);
        first.cacheWriteTokens = std::max(first.cacheWriteTokens, request.cacheWriteTokens);
        first.cacheWrite1hTokens = std::max(first.cacheWrite1hTokens, request.cacheWrite1hTokens);
        first.cacheReadTokens = std::max(first.cacheReadTokens, request.cacheReadTokens);
    }
    return parsed;
}

void ClaudeTranscriptIngestor::beginFirstFill() {
    if (database.batchOpen() || !database.beginBatch())
        return;
    batchBytes = 0;
    // Without it the batch is an ordinary one, committed after its first chunk.
    if (const auto filling = database.beginFirstFill(); filling && *filling)
        batchTarget = firstFillLimit;
}

Expected<void> ClaudeTranscriptIngestor::commit(const std::string& path, const Parsed& chunk) {
    if (!database.batchOpen()) {
        if (auto begun = database.beginBatch(); !begun)
            return begun.error().error();
        batchBytes = 0;
    }
    const Date stamp = now();
    // A chunk's requests and its file's position are one savepoint: a failure
    // undoes both and leaves the rest of the batch alone.
    auto written = database.transaction([&]() -> ClaudeUsageDatabase::Result<void> {
        if (!chunk.requests.empty())
            if (auto inserted = database.insert(chunk.requests, path, stamp); !inserted)
                return inserted;
        return database.setFileState(path, chunk.advanced, stamp);
    });
    if (!written) {
        if (!database.batchOpen()) // SQLite ended the whole batch with this failure
            loseBatch();
        return written.error().error();
    }
    batchBytes += chunk.bytes;
    if (batchBytes < batchTarget)
        return {};
    batchTarget = std::min(batchLimit, std::max<std::uint64_t>(2 * batchTarget, chunkSize));
    const Report before = lost;
    endBatch();
    if (lost == before)
        return {};
    return makeError("The usage database could not store the transcript's requests.");
}

void ClaudeTranscriptIngestor::endBatch() {
    if (!database.batchOpen())
        return;
    if (!database.commitBatch()) {
        loseBatch();
        return;
    }
    batchCounted = {};
}

void ClaudeTranscriptIngestor::loseBatch() {
    lost.requestsFound += batchCounted.requestsFound;
    lost.malformedLines += batchCounted.malformedLines;
    lost.filesRead += batchCounted.filesRead;
    batchCounted = {};
}

void ClaudeTranscriptIngestor::counted(const FileResult& file) {
    if (!database.batchOpen())
        return; // nothing of it waits for a commit
    batchCounted.requestsFound += file.requests;
    batchCounted.malformedLines += file.malformed;
    batchCounted.filesRead += file.read ? 1 : 0;
}

ClaudeTranscriptIngestor::Report ClaudeTranscriptIngestor::settled(Report report) {
    report.requestsFound -= lost.requestsFound;
    report.malformedLines -= lost.malformedLines;
    report.filesRead -= lost.filesRead;
    report.failedFiles += lost.filesRead;
    lost = {};
    return report;
}

Expected<ClaudeTranscriptIngestor::FileResult> ClaudeTranscriptIngestor::ingest(const std::string& url) {
    batchTarget = 0;
    auto result = ingestFile(url);
    if (result)
        counted(*result);
    endBatch();
    const bool wasLost = lost != Report{};
    lost = {};
    if (wasLost)
        return makeError("The usage database could not store the transcript's requests.");
    return result;
}

Expected<ClaudeTranscriptIngestor::FileResult> ClaudeTranscriptIngestor::ingestFile(const std::string& url) {
    const std::string path = FileSystem::standardizedPath(url);
    const auto file = IncrementalLogReader::examine(path);
    if (!file)
        return FileResult{}; // vanished since the listing: neither read nor failed
    const auto stored = database.fileState(path);
    if (!stored)
        return stored.error().error();
    // New, replaced, truncated or rewritten files are read again from the
    // start (the reader tells a rewritten one by its fingerprint). Requests
    // are upserted by identity, so nothing taken in before is counted twice.
    const auto plan = IncrementalLogReader::plan(*stored, *file);
    if (plan.start == IncrementalLogReader::Start::skip)
        return FileResult{};

    const auto project = projectOf(path);
    FileResult result;
    const auto read = reader.read(
        path, plan, chunkSize,
        [&](const IncrementalLogReader::Lines& lines) -> Expected<void> {
            const Parsed chunk = parseChunk(lines, project);
            if (auto written = commit(path, chunk); !written)
                return written;
            result.requests += chunk.found;
            result.malformed += chunk.malformed;
            return {};
        },
        stopRequested);
    if (!read)
        return read.error();
    result.read = true;
    return result;
}

} // namespace harbex
