#include "Widgets/AIUsage/Claude/ClaudeTranscriptIngestor.h"

#include "Foundation/FileSystem.h"
#include "Widgets/AIUsage/Claude/ClaudeTranscriptParser.h"
#include "Widgets/AIUsage/Claude/ClaudeUsageDatabase.h"

#include <map>

namespace harbex {

namespace {

// What the parser may read past a line while decoding it in place.
constexpr std::size_t decoderPadding = 64; // bytes

// Whether `path` has nothing new to read, by the position stored for it.
bool isUnchanged(const std::string& path, const std::map<std::string, ClaudeUsageDatabase::FileState>& known) {
    const auto state = known.find(path);
    if (state == known.end())
        return false;
    const auto file = IncrementalLogReader::examine(path);
    return file && IncrementalLogReader::plan(state->second, *file).start == IncrementalLogReader::Start::skip;
}

} // namespace

ClaudeTranscriptIngestor::ClaudeTranscriptIngestor(ClaudeUsageDatabase& database, ClaudePaths paths,
                                                   std::function<Date()> now)
    : database(database), paths_(std::move(paths)), now(std::move(now)), reader("transcript", decoderPadding) {}

ClaudeTranscriptIngestor::~ClaudeTranscriptIngestor() = default;

std::vector<std::string> ClaudeTranscriptIngestor::transcripts() const {
    return transcriptFiles(paths_.projects());
}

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
    Report report;
    // One read of every stored position lets unchanged files be passed over
    // without a query each. Positions only move forward while a file keeps its
    // inode and does not shrink, so one that was already at its end still is,
    // whatever another process stored since; any other file is asked afresh.
    auto known = database.fileStates();
    for (const auto& file : transcripts()) {
        if (stopRequested && stopRequested())
            break;
        if (known && isUnchanged(FileSystem::standardizedPath(file), *known))
            continue;
        const auto result = ingest(file);
        if (!result) {
            ++report.failedFiles;
            continue;
        }
        report.requestsFound += result->requests;
        report.malformedLines += result->malformed;
        if (result->read)
            ++report.filesRead;
    }
    return report;
}

Expected<ClaudeTranscriptIngestor::FileResult> ClaudeTranscriptIngestor::ingest(const std::string& url) {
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

    const std::optional<std::string> project = FileSystem::lastPathComponent(FileSystem::deletingLastPathComponent(path));
    FileResult result;
    const auto read = reader.read(path, plan, chunkSize, [&](const IncrementalLogReader::Lines& lines) -> Expected<void> {
        auto chunk = ClaudeTranscriptParser::parse(lines.text, project, lines.readablePadding);
        const Date stamp = now();
        auto written = database.transaction([&]() -> ClaudeUsageDatabase::Result<void> {
            if (!chunk.requests.empty())
                if (auto inserted = database.insert(chunk.requests, path, stamp); !inserted)
                    return inserted;
            return database.setFileState(path, lines.advanced, stamp);
        });
        if (!written)
            return written.error().error();
        result.requests += static_cast<std::int64_t>(chunk.requests.size());
        result.malformed += chunk.malformedLines;
        return {};
    }, stopRequested);
    if (!read)
        return read.error();
    result.read = true;
    return result;
}

} // namespace harbex
