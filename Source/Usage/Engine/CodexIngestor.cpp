/*
 * Turns Codex session logs into requests in the usage database, reading only what the stored file
 * state doesn't cover yet. ingestAll goes through the files; for each, ingest makes a plan from
 * the stored state, and the reader hands over chunks of whole lines for parse. A chunk's requests,
 * the new position and the model in effect are stored in one transaction, so the position can't
 * run ahead of the data. The model is carried from chunk to chunk and from scan to scan, because
 * it is taken from turn_context records that may lie far before the token counts they apply to.
 */
#include "Usage/Engine/CodexIngestor.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Foundation/LenientJson.h"
#include "Foundation/UUID.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"
#include "Usage/History/ClaudeUsageDatabase.h"

namespace harbex {

namespace {

// The usual text form: 32 hexadecimal digits and 4 hyphens.
constexpr std::size_t uuidLength = 36;

// A missing or unreadable number counts as 0, so one absent field doesn't lose the request.
std::int64_t tokens(const Json* usage, std::string_view key) {
    return usage ? lenient::integer(*usage, key).value_or(0) : 0;
}

// What one chunk of complete lines gave.
struct Chunk {
    std::vector<ClaudeUsageDatabase::CodexRequest> requests;
    std::optional<std::string> model; // the model in effect after the chunk
    bool records = false;             // a typed record was seen
};

// `lines` are whole lines, each ending in a line feed, from `startOffset` of the file.
Chunk parse(std::string_view lines, std::uint64_t startOffset, const std::string& session,
            std::optional<std::string> model) {
    Chunk chunk;
    chunk.model = std::move(model);
    std::size_t start = 0;
    while (start < lines.size()) {
        // Relies on the closing line feed: without one, end would be npos, start would wrap to 0
        // and the loop wouldn't end.
        const std::size_t end = lines.find('\n', start);
        const std::string_view line = lines.substr(start, end - start);
        const std::uint64_t lineOffset = startOffset + start;
        // Moved on before the tests below, so that each continue still advances.
        start = end + 1;
        // Most lines are messages and tool output; only two kinds matter.
        const bool tokenCount = line.find("\"token_count\"") != std::string_view::npos;
        const bool context = line.find("\"turn_context\"") != std::string_view::npos;
        if (!tokenCount && !context)
            continue;
        // The text search is only a cheap filter; the parsed type fields decide.
        const auto record = parseJsonObject(line);
        if (!record)
            continue;
        const auto type = lenient::string(*record, "type");
        const Json* payload = lenient::objectMember(*record, "payload");
        if (!type || !payload)
            continue;
        chunk.records = true;
        if (*type == "turn_context") {
            // Applies to the token counts after it. A record without a model name leaves the
            // earlier one in effect.
            if (auto name = lenient::string(*payload, "model"); name && !name->empty())
                chunk.model = std::move(name);
            continue;
        }
        if (*type != "event_msg" || lenient::string(*payload, "type") != "token_count")
            continue;
        const Json* info = lenient::objectMember(*payload, "info");
        // The usage of the latest request alone. The running total would count earlier requests
        // again, so it serves only for the id.
        const Json* last = info ? lenient::objectMember(*info, "last_token_usage") : nullptr;
        const auto timestamp = lenient::date(*record, "timestamp");
        if (!last || !timestamp)
            continue;
        const Json* total = lenient::objectMember(*info, "total_token_usage");
        const auto runningTotal = total ? lenient::integer(*total, "total_tokens") : std::nullopt;

        ClaudeUsageDatabase::CodexRequest request;
        // Session "s" with a running total of 1500 gives "s:1500"; without a total, a line at
        // offset 2048 gives "s@2048". A record repeated with the same total gets the same id, and
        // so does a line read again at its old place.
        request.id = session + (runningTotal ? ":" + std::to_string(*runningTotal) : "@" + std::to_string(lineOffset));
        request.timestamp = *timestamp;
        request.model = chunk.model;
        request.input = tokens(last, "input_tokens");
        request.cachedInput = tokens(last, "cached_input_tokens");
        request.output = tokens(last, "output_tokens");
        request.reasoning = tokens(last, "reasoning_output_tokens");
        request.session = session;
        chunk.requests.push_back(std::move(request));
    }
    return chunk;
}

} // namespace

CodexIngestor::CodexIngestor(ClaudeUsageDatabase& database, std::string folder, std::function<Date()> now)
    : database(database), folder_(std::move(folder)), now(std::move(now)) {}

std::string CodexIngestor::sessionOf(const std::string& path) {
    const std::string stem = FileSystem::deletingPathExtension(FileSystem::lastPathComponent(path));
    // The length is tested first, as the subtraction would wrap on a shorter name. A name that
    // doesn't end in a UUID serves whole as the session.
    if (stem.size() >= uuidLength && UUID::parse(std::string_view(stem).substr(stem.size() - uuidLength)))
        return stem.substr(stem.size() - uuidLength);
    return stem;
}

// A file that fails is counted and the others go on. A stop request is looked at before each file
// and also passed to the reader.
CodexIngestor::Report CodexIngestor::ingestAll() {
    Report report;
    for (const std::string& file : ClaudeTranscriptIngestor::transcriptFiles(folder_)) {
        if (stopRequested && stopRequested())
            break;
        const auto result = ingest(file);
        if (!result) {
            ++report.failedFiles;
            continue;
        }
        if (result->read)
            ++report.filesRead;
        report.newRequests += result->newRequests;
    }
    return report;
}

Expected<CodexIngestor::FileResult> CodexIngestor::ingest(const std::string& url) {
    const std::string path = FileSystem::standardizedPath(url);
    // A file that can't be examined gives an empty result, neither read nor failed.
    const auto file = IncrementalLogReader::examine(path);
    if (!file)
        return FileResult{};
    const auto stored = database.fileState(path);
    if (!stored)
        return stored.error().error();
    const auto plan = IncrementalLogReader::plan(*stored, *file);
    if (plan.start == IncrementalLogReader::Start::skip)
        return FileResult{};

    const auto remembered = database.codexFile(path);
    if (!remembered)
        return remembered.error().error();
    // Restored because appended lines may hold token counts with no turn_context before them.
    bool records = *remembered && (*remembered)->records;
    std::optional<std::string> model = *remembered ? (*remembered)->model : std::nullopt;

    const std::string session = sessionOf(path);
    FileResult result;
    const auto read = reader.read(
        path, plan, chunkSize,
        [&](const IncrementalLogReader::Lines& lines) -> Expected<void> {
            // A file read again from its start (the plan's, or the reader's when
            // the file was not the one read before) learns its model afresh.
            if (lines.offset == 0)
                model.reset();
            Chunk chunk = parse(lines.text, lines.offset, session, model);
            records = records || chunk.records;

            std::int64_t added = 0;
            auto written = database.transaction([&]() -> ClaudeUsageDatabase::Result<void> {
                auto inserted = database.insert(chunk.requests);
                if (!inserted)
                    return inserted.error();
                added = *inserted;
                if (auto state = database.setFileState(path, lines.advanced, now()); !state)
                    return state.error();
                return database.setCodexFile(path, records, chunk.model);
            });
            if (!written)
                return written.error().error();

            // Taken over, like the count, only once the transaction has succeeded.
            model = chunk.model;
            result.newRequests += added;
            return {};
        },
        stopRequested);
    // Chunks stored before the error stay stored with their position; only this call's count of
    // them is lost.
    if (!read)
        return read.error();
    result.read = true;
    return result;
}

} // namespace harbex
