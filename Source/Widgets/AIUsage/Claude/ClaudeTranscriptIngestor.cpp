#include "Widgets/AIUsage/Claude/ClaudeTranscriptIngestor.h"

#include "Foundation/FileHandle.h"
#include "Foundation/FileSystem.h"
#include "Widgets/AIUsage/Claude/ClaudeTranscriptParser.h"
#include "Widgets/AIUsage/Claude/ClaudeUsageDatabase.h"

#include <sys/stat.h>

#include <cstring>
#include <map>

namespace harbex {

namespace {

// What the parser may read past a line while decoding it in place.
constexpr std::size_t decoderPadding = 64; // bytes

// Whether `path` was taken in to its end, by the position stored for it.
bool isUnchanged(const std::string& path, const std::map<std::string, ClaudeUsageDatabase::FileState>& known) {
    const auto state = known.find(path);
    if (state == known.end())
        return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    return static_cast<std::uint64_t>(info.st_ino) == state->second.inode &&
           static_cast<std::uint64_t>(info.st_size) == state->second.offset;
}

} // namespace

ClaudeTranscriptIngestor::ClaudeTranscriptIngestor(ClaudeUsageDatabase& database, ClaudePaths paths,
                                                   std::function<Date()> now)
    : database(database), paths_(std::move(paths)), now(std::move(now)) {}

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

char* ClaudeTranscriptIngestor::buffer(std::size_t bytes) {
    // Memory stays at one chunk: a buffer grown for one long line is given
    // back as soon as reads are chunk-sized again.
    const std::size_t wanted = bytes + decoderPadding;
    if (readBufferSize < wanted || readBufferSize > std::max(chunkSize, bytes) + decoderPadding) {
        readBuffer = std::make_unique_for_overwrite<char[]>(wanted);
        readBufferSize = wanted;
    }
    return readBuffer.get();
}

Expected<ClaudeTranscriptIngestor::FileResult> ClaudeTranscriptIngestor::ingest(const std::string& url) {
    const std::string path = FileSystem::standardizedPath(url);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return FileResult{}; // vanished since the listing: neither read nor failed
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const auto inode = static_cast<std::uint64_t>(info.st_ino);

    const auto stored = database.fileState(path);
    if (!stored)
        return stored.error().error();
    std::uint64_t offset = 0;
    const auto& state = *stored;
    if (!state || state->inode != inode || size < state->offset) {
        // New, replaced or truncated: read again from the start. Requests are
        // upserted by identity, so nothing taken in before is counted twice.
        if (size == 0)
            return FileResult{};
    } else if (state->offset >= size) {
        return FileResult{};
    } else {
        offset = state->offset;
    }

    auto file = FileHandle::openForReading(path);
    if (!file)
        return makeError("The file couldn't be opened because you don't have permission to view it.");

    const std::optional<std::string> project = FileSystem::lastPathComponent(FileSystem::deletingLastPathComponent(path));
    FileResult result;
    result.read = true;
    std::size_t readSize = chunkSize;
    while (offset < size) {
        if (stopRequested && stopRequested())
            break;
        // Bytes appended after the stat belong to the next pass.
        const std::uint64_t remaining = size - offset;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(readSize, remaining));
        char* bytes = buffer(wanted);
        const auto got = file->read(bytes, wanted, offset);
        if (!got)
            return makeError("The transcript couldn't be read: " + got.error().message + ".");
        if (*got == 0)
            break;
        std::memset(bytes + *got, ' ', decoderPadding);

        auto chunk = ClaudeTranscriptParser::parse(std::string_view(bytes, *got), project, decoderPadding);
        if (chunk.consumed == 0) {
            // A line longer than the read: read more of it at the same offset.
            // An unfinished last line stays for a later pass, and so does a
            // file that shrank under us (a short read), which must not make
            // the read grow to the size it had.
            if (*got == wanted && wanted < remaining) {
                readSize *= 2;
                continue;
            }
            break;
        }

        if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun)
            return begun.error().error();
        const Date stamp = now();
        const ClaudeUsageDatabase::FileState advanced{offset + chunk.consumed, inode, size};
        auto written = chunk.requests.empty() ? ClaudeUsageDatabase::Result<void>()
                                              : database.insert(chunk.requests, path, stamp);
        if (written)
            written = database.setFileState(path, advanced, stamp);
        if (written)
            written = database.execute("COMMIT");
        if (!written) {
            (void)database.execute("ROLLBACK"); // the first failure is the one worth reporting
            return written.error().error();
        }

        offset = advanced.offset;
        result.requests += static_cast<std::int64_t>(chunk.requests.size());
        result.malformed += chunk.malformedLines;
        readSize = chunkSize;
    }
    return result;
}

} // namespace harbex
