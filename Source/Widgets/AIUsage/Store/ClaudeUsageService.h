#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/SerialQueue.h"
#include "Usage/Engine/AIUsageEngine.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Usage/Engine/CodexSessionLimits.h"
#include "Usage/Engine/LocalUsage.h"
#include "Usage/History/ClaudePrice.h"
#include "Widgets/AIUsage/Store/ClaudeUsage.h"
#include "Widgets/AIUsage/Store/CodexUsage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AIUsageLog;

// The application's one reader of the usage history. Its calls run one at a
// time on its own queue and complete on the main queue, so the main thread
// never waits on SQLite or a scan; the totals come from the database's sums,
// never from reading the transcripts again.
class ClaudeUsageService {
public:
    // What one read gives.
    struct Reading {
        ClaudeUsage claude;
        std::optional<LocalUsage> claudeLocal; // absent when the history couldn't be opened
        std::optional<LocalUsage> codexLocal;  // absent when Codex never ran here
        std::optional<CodexUsage> codex;
        // The plan limits of Codex's newest session log, known without the network.
        std::optional<CodexSessionLimits::Found> codexSessionLimits;
        std::optional<AIUsageEngine::ScanReport> scan; // when the read scanned first
        bool historyAvailable = false;
        // Why the history can't be used, when it can't.
        std::optional<std::string> historyProblem;
    };

    ClaudeUsageService(AIUsagePaths paths, AIUsageLog& log);
    ~ClaudeUsageService();
    ClaudeUsageService(const ClaudeUsageService&) = delete;
    ClaudeUsageService& operator=(const ClaudeUsageService&) = delete;

    const AIUsagePaths& paths() const { return paths_; }

    // Scans every local source first when asked, then reads Claude's limits,
    // totals and the local usage of Claude and Codex.
    void read(Date now, bool scan, std::function<void(Reading)> completion);
    // The same on the calling thread; for the queue's own work and for benchmarks.
    Reading readNow(Date now, bool scan);

    // The price table as the database holds it; the built-in table, with the
    // reason, when the history can't be opened or read.
    struct PriceList {
        std::vector<ClaudePrice> rows;
        std::optional<std::string> problem;
    };
    void prices(std::function<void(PriceList)> completion);
    // Both fail with a sentence when the history is unavailable or SQLite refuses.
    void save(ClaudePrice price, std::optional<ClaudePrice> replacing, std::function<void(Status)> completion);
    void deletePrice(std::string model, Date effectiveFrom, std::function<void(Status)> completion);

    // After a repair the history is opened again on the next read.
    void reopen();

private:
    // Made on first use; a failure is logged once and not tried again until reopen().
    AIUsageEngine* open();

    AIUsagePaths paths_;
    AIUsageLog& log;
    std::unique_ptr<AIUsageEngine> engine;
    bool openFailed = false;
    std::optional<std::string> openProblem;
    SerialQueue queue{"AIUsage.history"};
};

} // namespace harbex
