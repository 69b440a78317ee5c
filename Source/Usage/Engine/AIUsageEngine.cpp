/*
 * Carries out one pass over four local sources, in a fixed order, and stores what they hold in the
 * usage database. Each step returns without a trace when its source isn't present; otherwise it
 * adds counts and problems to the shared report and records an attempt under the source's name.
 * The pass time is set before the first step because the ingestors read it through a callback, and
 * the stop request reaches them the same way. A step's failure becomes text in the report, so the
 * next step still runs.
 */
#include "Usage/Engine/AIUsageEngine.h"

#include "Foundation/FileSystem.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageSource.h"
#include "Usage/Engine/CodexIngestor.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Usage/History/ClaudeSnapshotStore.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"

#include <algorithm>

namespace harbex {

namespace {

std::string counted(std::int64_t number, const std::string& noun) {
    // Only adds an "s", so the noun must have a regular plural: 0 gives "0 responses", 1 gives "1
    // response".
    return std::to_string(number) + " " + noun + (number == 1 ? "" : "s");
}

} // namespace

bool AIUsageEngine::ScanReport::foundNewData() const {
    // Files read, failures and malformed lines don't count as news, so a pass that met only
    // malformed lines leaves no log line.
    return responses > 0 || statusLineSamples > 0 || desktopSamples > 0 || codexResponses > 0;
}

std::string AIUsageEngine::ScanReport::summary() const {
    std::vector<std::string> parts;
    if (responses > 0)
        parts.push_back(counted(responses, "response") + " from " + counted(transcriptsRead, "transcript"));
    if (statusLineSamples > 0)
        parts.push_back(counted(statusLineSamples, "status-line sample"));
    if (desktopSamples > 0)
        parts.push_back(counted(desktopSamples, "Claude Desktop sample"));
    if (codexResponses > 0)
        parts.push_back(counted(codexResponses, "Codex response"));
    if (parts.empty())
        return "nothing new";
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

Expected<std::unique_ptr<AIUsageEngine>, ClaudeUsageDatabase::Failure> AIUsageEngine::open(AIUsagePaths paths,
                                                                                           AIUsageLog& log) {
    // The database path is asked for here, before paths is moved into the engine below.
    auto database = ClaudeUsageDatabase::open(paths.database());
    if (!database)
        return database.error();
    // The constructor is private, which make_unique could not reach.
    return std::unique_ptr<AIUsageEngine>(new AIUsageEngine(std::move(paths), std::move(*database), log));
}

AIUsageEngine::AIUsageEngine(AIUsagePaths paths, std::unique_ptr<ClaudeUsageDatabase> database, AIUsageLog& log)
    : paths_(std::move(paths)), database_(std::move(database)), log(log) {
    // Uses the members, since the parameters have been moved from by now. The callbacks capture
    // this, which stays valid because the engine can't be copied or moved.
    ingestor = std::make_unique<ClaudeTranscriptIngestor>(*database_, paths_.claude, [this] { return passTime; });
    ingestor->chunkSize = ClaudeTranscriptIngestor::defaultChunkSize;
    // Goes through stopping() rather than copying stopRequested, which the owner can only set
    // after construction.
    ingestor->stopRequested = [this] { return stopping(); };
}

// Defined here because the header only declares the ingestor's class, and unique_ptr needs the
// full type to delete it.
AIUsageEngine::~AIUsageEngine() = default;

AIUsageEngine::ScanReport AIUsageEngine::scan(Date now) {
    passTime = now;
    ScanReport report;
    for (auto source : {&AIUsageEngine::scanStatusLine, &AIUsageEngine::scanTranscripts,
                        &AIUsageEngine::scanClaudeDesktop, &AIUsageEngine::scanCodex}) {
        // A stop skips the remaining sources, but what was gathered so far is still logged and
        // returned.
        if (stopping())
            break;
        (this->*source)(now, report);
    }

    if (report.foundNewData() || !report.problems.empty()) {
        std::string message = "scan: " + report.summary();
        if (!report.problems.empty()) {
            message += "; problems: ";
            for (std::size_t i = 0; i < report.problems.size(); ++i)
                message += (i ? "; " : "") + report.problems[i];
        }
        log.write(message);
    }
    return report;
}

void AIUsageEngine::recordAttempt(const char* source, Date at, const std::optional<std::string>& error,
                                  std::optional<Date> newData) {
    (void)database_->recordAttempt(source, at, error, newData); // the status is a courtesy; the data is what counts
}

void AIUsageEngine::scanStatusLine(Date now, ScanReport& report) {
    const ClaudeSnapshotStore store(paths_.claude, statusLineLockTimeout);
    const bool hasFiles =
        FileSystem::exists(paths_.claude.pendingSamples()) || FileSystem::exists(paths_.claude.snapshot());
    // With the tool installed but no files yet, the pass goes on and records an attempt without
    // new data.
    if (!hasFiles && !ClaudeIntegration(paths_.claude).isInstalled())
        return;

    std::optional<std::string> error;
    std::optional<Date> newest;
    store.drainSamples([&](const std::vector<ClaudeLimitSample>& samples) {
        auto stored = database_->insert(samples);
        if (!stored) {
            // The samples stay pending, so the next pass tries them again.
            error = "couldn't store status-line samples (" + stored.error().message + ")";
            return false;
        }
        report.statusLineSamples += static_cast<std::int64_t>(samples.size());
        for (const ClaudeLimitSample& sample : samples) {
            // Looks for the latest time itself instead of relying on the order of the samples or
            // batches.
            if (!newest || sample.timestamp > *newest)
                newest = sample.timestamp;
        }
        return true;
    });
    if (error)
        report.problems.push_back(*error);

    // The snapshot is recorded even when storing the samples failed; errors from these two writes
    // are not reported.
    if (const auto file = store.read()) {
        if (file->snapshot.fiveHour)
            (void)database_->record(*file->snapshot.fiveHour, ClaudeUsageDatabase::fiveHourWindow);
        if (file->snapshot.weekly)
            (void)database_->record(*file->snapshot.weekly, ClaudeUsageDatabase::weeklyWindow);
    }
    recordAttempt(AIUsageSource::claudeStatusLine, now, error, newest);
}

void AIUsageEngine::scanTranscripts(Date now, ScanReport& report) {
    if (!FileSystem::isDirectory(paths_.claude.projects()))
        return;
    const auto result = ingestor->ingestAll();
    report.responses += result.requestsFound;
    report.transcriptsRead += result.filesRead;
    report.transcriptFailures += result.failedFiles;
    report.malformedLines += result.malformedLines;

    std::optional<std::string> error;
    // Unread files make the attempt a failed one, yet the responses found in the others still
    // count.
    if (result.failedFiles >= 1) {
        error = counted(result.failedFiles, "transcript") + " couldn't be read";
        report.problems.push_back(*error);
    }
    std::optional<Date> newest;
    if (result.requestsFound > 0) {
        // The outer test is for a failed query, the inner one for an empty answer; either way the
        // pass time stands in.
        const auto latest = database_->latestRequestDate();
        newest = latest && *latest ? **latest : now;
    }
    recordAttempt(AIUsageSource::claudeTranscripts, now, error, newest);
}

void AIUsageEngine::scanClaudeDesktop(Date now, ScanReport& report) {
    if (!FileSystem::isDirectory(paths_.claudeDesktopSupport()))
        return;
    const auto samples = ClaudeDesktopUsage::read(paths_.claudeDesktopPlanHistory());
    if (!samples) {
        // The app's folder without a history is a normal state, so the attempt is recorded without
        // an error or a problem.
        if (samples.error().kind == ClaudeDesktopUsage::Failure::Kind::notFound) {
            recordAttempt(AIUsageSource::claudeDesktop, now, std::nullopt, std::nullopt);
            return;
        }
        const std::string text = describe(samples.error());
        report.problems.push_back("Claude Desktop: " + text);
        recordAttempt(AIUsageSource::claudeDesktop, now, text, std::nullopt);
        return;
    }
    const auto added = database_->insert(*samples, AIUsageSource::claudeDesktop);
    if (!added) {
        const std::string text = describe(added.error());
        report.problems.push_back("Claude Desktop: " + text);
        recordAttempt(AIUsageSource::claudeDesktop, now, text, std::nullopt);
        return;
    }
    report.desktopSamples += *added;
    std::optional<Date> newest;
    // Samples that were all stored before leave this empty. Otherwise the last one gives the time,
    // which relies on the history being in time order.
    if (*added > 0 && !samples->empty())
        newest = samples->back().timestamp;
    recordAttempt(AIUsageSource::claudeDesktop, now, std::nullopt, newest);
}

void AIUsageEngine::scanCodex(Date now, ScanReport& report) {
    if (!FileSystem::isDirectory(paths_.codexSessions()))
        return;
    // Built anew for each pass, unlike the transcript ingestor, which the engine keeps.
    CodexIngestor codex(*database_, paths_.codexSessions(), [this] { return passTime; });
    codex.chunkSize = CodexIngestor::defaultChunkSize;
    codex.stopRequested = [this] { return stopping(); };
    const auto result = codex.ingestAll();
    report.codexResponses += result.newRequests;

    std::optional<std::string> error;
    if (result.failedFiles >= 1) {
        error = counted(result.failedFiles, "Codex session") + " couldn't be read";
        report.problems.push_back(*error);
    }
    // New Codex data is dated with the pass time, not with the time of a response.
    recordAttempt(AIUsageSource::codex, now, error, result.newRequests >= 1 ? std::optional<Date>(now) : std::nullopt);
}

std::string AIUsageEngine::describe(const ClaudeDesktopUsage::Failure& failure) {
    switch (failure.kind) {
    case ClaudeDesktopUsage::Failure::Kind::notFound: return "no usage history yet";
    case ClaudeDesktopUsage::Failure::Kind::unrecognized: return "its usage history is in a format Harbex doesn't know";
    case ClaudeDesktopUsage::Failure::Kind::unreadable:
        return "its usage history couldn't be read (" + failure.message + ")";
    }
    // Reached only by a kind outside the cases above; leaving out a default lets compilers warn
    // when a new kind is added.
    return failure.message;
}

} // namespace harbex
