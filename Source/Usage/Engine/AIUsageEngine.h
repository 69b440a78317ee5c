#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Usage/History/ClaudeDesktopUsage.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AIUsageLog;
class ClaudeTranscriptIngestor;

// One pass over every local source of AI usage into the usage database: the
// status-line tool's samples and snapshot, Claude Code's transcripts, Claude
// Desktop's plan history and Codex's sessions. Schedules nothing itself; a
// failing source never stops the others. One caller at a time.
class AIUsageEngine {
public:
    struct ScanReport {
        std::int64_t responses = 0;
        std::int64_t transcriptsRead = 0;
        std::int64_t transcriptFailures = 0;
        std::int64_t malformedLines = 0;
        std::int64_t statusLineSamples = 0;
        std::int64_t desktopSamples = 0;
        std::int64_t codexResponses = 0;
        std::vector<std::string> problems;

        bool foundNewData() const;
        // "1 response from 1 transcript, 2 status-line samples", or "nothing new".
        std::string summary() const;

        bool operator==(const ScanReport&) const = default;
    };

    static constexpr double statusLineLockTimeout = 0.08; // seconds

    // Opens (or creates) the usage database; a failure means no engine.
    static Expected<std::unique_ptr<AIUsageEngine>, ClaudeUsageDatabase::Failure> open(AIUsagePaths paths,
                                                                                       AIUsageLog& log);
    ~AIUsageEngine();
    AIUsageEngine(const AIUsageEngine&) = delete;
    AIUsageEngine& operator=(const AIUsageEngine&) = delete;

    const AIUsagePaths& paths() const { return paths_; }
    ClaudeUsageDatabase& database() { return *database_; }

    // Asked between sources and, while the ingestors read, before each file
    // and each chunk: once it answers true the scan ends within the chunk at
    // hand, keeping what was committed. Called on the scan's thread; a stop
    // asked from another thread (a signal) reaches it through an atomic flag.
    std::function<bool()> stopRequested;

    ScanReport scan(Date now);

    // Texts for users.
    static std::string describe(const ClaudeDesktopUsage::Failure& failure);
    static std::string describe(const ClaudeUsageDatabase::Failure& failure) { return failure.message; }
    static std::string describe(const Error& error) { return error.message; }

private:
    AIUsageEngine(AIUsagePaths paths, std::unique_ptr<ClaudeUsageDatabase> database, AIUsageLog& log);

    bool stopping() const { return stopRequested && stopRequested(); }
    void scanStatusLine(Date now, ScanReport& report);
    void scanTranscripts(Date now, ScanReport& report);
    void scanClaudeDesktop(Date now, ScanReport& report);
    void scanCodex(Date now, ScanReport& report);
    void recordAttempt(const char* source, Date at, const std::optional<std::string>& error,
                       std::optional<Date> newData);

    AIUsagePaths paths_;
    std::unique_ptr<ClaudeUsageDatabase> database_;
    std::unique_ptr<ClaudeTranscriptIngestor> ingestor;
    AIUsageLog& log;
    Date passTime; // stamps the rows the ingestors write during a pass
};

} // namespace harbex
