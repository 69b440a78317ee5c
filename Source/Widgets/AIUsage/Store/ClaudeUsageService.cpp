/*
 * Runs every use of the usage history on one serial queue and hands the results to the main queue.
 * Each task first calls open(), which creates the engine once and remembers a failure, so later
 * tasks fall back or report an error without trying again. The engine, openFailed and openProblem
 * have no lock: the queue is what keeps their use in order, so a direct readNow() must not overlap
 * queued work. A failed query inside a read becomes an empty or zero value and does not end the
 * read.
 */
#include "Widgets/AIUsage/Store/ClaudeUsageService.h"

#include "Foundation/Calendar.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageSource.h"
#include "Usage/History/ClaudePricing.h"
#include "Usage/History/ClaudeSnapshotStore.h"
#include "Usage/Providers/ClaudeAccountLimits.h"

#include <algorithm>

namespace harbex {

ClaudeUsageService::ClaudeUsageService(AIUsagePaths paths, AIUsageLog& log) : paths_(std::move(paths)), log(log) {}

// The queue finishes its work before the engine it uses goes.
ClaudeUsageService::~ClaudeUsageService() = default;

// The returned pointer is borrowed: the service keeps ownership, and null means the history is
// unavailable. A remembered failure also takes the first return, where engine is still null.
AIUsageEngine* ClaudeUsageService::open() {
    if (engine || openFailed)
        return engine.get();
    auto opened = AIUsageEngine::open(paths_, log);
    if (!opened) {
        openFailed = true;
        openProblem = opened.error().message;
        log.write("can't open the history: " + opened.error().message);
        return nullptr;
    }
    engine = std::move(*opened);
    return engine.get();
}

void ClaudeUsageService::reopen() {
    // Cleared on the queue, so reads already waiting still see the old failure and those queued
    // afterwards try again. It also keeps these fields off the calling thread.
    queue.async([this] {
        openFailed = false;
        openProblem.reset();
    });
}

void ClaudeUsageService::read(Date now, bool scan, std::function<void(Reading)> completion) {
    queue.asyncThenMain([this, now, scan] { return readNow(now, scan); }, std::move(completion));
}

void ClaudeUsageService::prices(std::function<void(PriceList)> completion) {
    queue.asyncThenMain(
        [this] {
            PriceList list;
            AIUsageEngine* history = open();
            if (!history) {
                // The list is never left without a source: the built-in rows stand in, and problem
                // tells the view why.
                list.rows = ClaudePricing::defaults();
                list.problem = "The usage history can't be opened, so the built-in prices are shown.";
                return list;
            }
            auto rows = history->database().prices();
            if (!rows) {
                list.rows = ClaudePricing::defaults();
                list.problem =
                    "The prices can't be read (" + rows.error().message + "), so the built-in prices are shown.";
                return list;
            }
            list.rows = std::move(*rows);
            return list;
        },
        std::move(completion));
}

void ClaudeUsageService::save(ClaudePrice price, std::optional<ClaudePrice> replacing,
                              std::function<void(Status)> completion) {
    queue.asyncThenMain(
        [this, price = std::move(price), replacing = std::move(replacing)]() -> Status {
            AIUsageEngine* history = open();
            if (!history)
                return makeError("The price wasn't saved: the usage history can't be opened.");
            // The database's own message is appended to the sentence, while success returns an
            // empty Status.
            if (auto saved = history->database().savePrice(price, replacing); !saved)
                return makeError("The price wasn't saved: " + saved.error().message);
            return {};
        },
        std::move(completion));
}

void ClaudeUsageService::deletePrice(std::string model, Date effectiveFrom, std::function<void(Status)> completion) {
    queue.asyncThenMain(
        [this, model = std::move(model), effectiveFrom]() -> Status {
            AIUsageEngine* history = open();
            if (!history)
                return makeError("The price wasn't deleted: the usage history can't be opened.");
            if (auto deleted = history->database().deletePrice(model, effectiveFrom); !deleted)
                return makeError("The price wasn't deleted: " + deleted.error().message);
            return {};
        },
        std::move(completion));
}

ClaudeUsageService::Reading ClaudeUsageService::readNow(Date now, bool scan) {
    Reading reading;
    AIUsageEngine* history = open();
    if (!history) {
        // The early return leaves historyAvailable false and the local usages absent, which tells
        // a failed opening from a history with nothing in it.
        reading.historyProblem = openProblem;
        return reading;
    }
    reading.historyAvailable = true;
    // The scan comes before the queries, so the figures below include what it has just stored.
    if (scan)
        reading.scan = history->scan(now);
    ClaudeUsageDatabase& database = history->database();
    const Calendar calendar = Calendar::current();
    const ClaudePricing pricing(database.prices().valueOr({}));

    // Stays empty when the snapshot file gives nothing; the limits and the totals both take it in
    // that form.
    std::optional<ClaudeLimitSnapshot> statusLine;
    if (const auto file = ClaudeSnapshotStore(paths_.claude, AIUsageEngine::statusLineLockTimeout).read())
        statusLine = file->snapshot;
    // The outer layer is the query's success and the inner one whether a sample exists;
    // valueOr(nullopt) folds both into "none".
    const auto desktop = database.latestPlanSample(AIUsageSource::claudeDesktop).valueOr(std::nullopt);
    ClaudeAccountLimits::ObservedResets observed;
    observed.fiveHour =
        database.latestResetCheckpoint(ClaudeUsageDatabase::fiveHourWindow, AIUsageSource::claudeDesktop)
            .valueOr(std::nullopt);
    observed.weekly = database.latestResetCheckpoint(ClaudeUsageDatabase::weeklyWindow, AIUsageSource::claudeDesktop)
                          .valueOr(std::nullopt);
    // Combines the status line, the desktop sample and the observed resets; the callback lets it
    // look up the first desktop activity after a moment it chooses.
    reading.claude.limits = ClaudeAccountLimits::current(statusLine, desktop, observed, now, [&](Date after) {
        return database.firstClaudeActivity(after, AIUsageSource::claudeDesktop).valueOr(std::nullopt);
    });
    reading.claude.totals = ClaudeUsageTotals::compute(database, pricing, statusLine, now, calendar).valueOr({});
    reading.claude.storedRequests = database.requestCount().valueOr(0);

    // One first day bounds the Claude and Codex queries alike, so both local usages cover the same
    // days.
    const Date firstDay = LocalUsageBuilder::firstDay(now, calendar);
    reading.claudeLocal =
        LocalUsageBuilder::claude(database.claudeUsageByDay(firstDay).valueOr({}), pricing, now, calendar);

    // Zero requests, or a failed count, leaves codex and codexLocal absent instead of filled with
    // zeros.
    const std::int64_t codexRequests = database.codexRequestCount().valueOr(0);
    if (codexRequests > 0) {
        reading.codexLocal = LocalUsageBuilder::codex(database.codexUsageByDay(firstDay).valueOr({}), now, calendar);
        CodexUsage codex;
        codex.storedRequests = codexRequests;
        // The range runs to 60 s past now; the loop then keeps the latest timestamp, whatever the
        // order of the rows.
        const auto recent = database.codexRequests(firstDay, now + 60).valueOr({});
        for (const auto& request : recent)
            codex.recordedAt = std::max(codex.recordedAt, request.timestamp);
        reading.codex = codex;
    }
    // Read from the session logs, not the database, so limits can be present even when no Codex
    // request is stored.
    reading.codexSessionLimits = CodexSessionLimits::newest(paths_.codexSessions());
    return reading;
}

} // namespace harbex
