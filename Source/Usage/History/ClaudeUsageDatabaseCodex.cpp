// Codex requests and session files, and the read status of each data source.

#include "Foundation/Sqlite/SqliteConnection.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Usage/History/ClaudeUsageDatabaseGuard.h"

#include <algorithm>

namespace harbex {

using claudeusage::guarded;

// Stores Codex requests, a note per file path and one status row per data source, and reads them
// back raw, summed by day or as a first activity time. The queries run inside guarded, so a
// SqliteError leaves as a failed Result instead of an exception. Requests are identified by id, so
// handing in the same ones again does not count them twice. recordAttempt and sourceStatuses work
// as a pair: the first may store 0 for an unknown time, and the second reads that back as no time.
auto ClaudeUsageDatabase::insert(const std::vector<CodexRequest>& requests) -> Result<std::int64_t> {
    if (requests.empty())
        return std::int64_t(0);
    return guarded([&] {
        auto statement =
            db->cached("INSERT OR IGNORE INTO codex_requests (id, timestamp, model, input_tokens, cached_input_tokens, "
                       "output_tokens, reasoning_tokens, session) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // Per-insert counts: another connection's rows must not count as ours.
        std::int64_t added = 0;
        for (const auto& request : requests) {
            statement
                .bindAll(request.id, request.timestamp, request.model, request.input, request.cachedInput,
                         request.output, request.reasoning, request.session)
                .run();
            // An insert that is ignored because its id is already stored changes 0 rows, so three
            // requests with one known id among them give 2.
            added += db->changes();
        }
        return added;
    });
}

auto ClaudeUsageDatabase::codexRequests(Date from, Date to) -> Result<std::vector<CodexRequest>> {
    return guarded([&] {
        auto statement = db->cached(
            "SELECT id, timestamp, model, input_tokens, cached_input_tokens, output_tokens, reasoning_tokens, "
            "session FROM codex_requests WHERE timestamp >= ? AND timestamp < ? ORDER BY timestamp");
        // The range is half open: a request exactly at `to` belongs to the next range, so
        // adjoining ranges do not both return it. A `to` of 5e12 is bound as 1e12.
        statement.bindAll(from, std::min(to.secondsSince1970, claudeusage::latestBound));
        std::vector<CodexRequest> found;
        while (statement.step()) {
            found.push_back(CodexRequest{statement.text(0), statement.date(1), statement.optionalText(2),
                                         statement.integer(3), statement.integer(4), statement.integer(5),
                                         statement.integer(6), statement.optionalText(7)});
        }
        return found;
    });
}

auto ClaudeUsageDatabase::codexRequestCount() -> Result<std::int64_t> {
    return guarded([&] { return scalarInt("SELECT count(*) FROM codex_requests"); });
}

auto ClaudeUsageDatabase::codexUsageByDay(Date from) -> Result<std::vector<ModelDayUsage>> {
    return guarded([&] {
        // Days follow the machine's local time zone: a request at 23:30 UTC counts for the next
        // day at UTC+1. Grouping uses the stored model, so requests without one form their own
        // group, named only on output. A day without requests has no row, a `from` in the middle
        // of a day gives a partial first day, and the query promises no order.
        auto statement = db->cached(
            "SELECT date(timestamp, 'unixepoch', 'localtime') AS day, COALESCE(model, 'unknown'), "
            "SUM(input_tokens), SUM(cached_input_tokens), SUM(output_tokens), SUM(reasoning_tokens), COUNT(*) "
            "FROM codex_requests WHERE timestamp >= ? GROUP BY day, model");
        statement.bindAll(from);
        std::vector<ModelDayUsage> days;
        while (statement.step()) {
            ModelDayUsage usage(statement.text(0), statement.isNull(1) ? "unknown" : statement.text(1));
            usage.input = statement.integer(2);
            usage.cachedInput = statement.integer(3);
            usage.output = statement.integer(4);
            usage.reasoning = statement.integer(5);
            usage.requests = statement.integer(6);
            days.push_back(std::move(usage));
        }
        return days;
    });
}

auto ClaudeUsageDatabase::firstCodexActivity(Date after) -> Result<std::optional<Date>> {
    return guarded([&] {
        auto statement = db->cached("SELECT min(timestamp) FROM codex_requests WHERE timestamp > ?");
        statement.bindAll(after);
        // An aggregate without GROUP BY yields one row even when nothing matches, so "no activity"
        // shows up as a NULL in that row rather than as a missing row.
        if (!statement.step())
            return std::optional<Date>();
        return statement.optionalDate(0);
    });
}

auto ClaudeUsageDatabase::codexFile(const std::string& path) -> Result<std::optional<CodexFile>> {
    return guarded([&] {
        auto statement = db->cached("SELECT records, model FROM codex_files WHERE path = ?");
        statement.bindAll(path);
        // A path never stored gives an empty optional, which callers can tell apart from a stored
        // file whose `records` is false.
        if (!statement.step())
            return std::optional<CodexFile>();
        return std::optional<CodexFile>(CodexFile{statement.integer(0) != 0, statement.optionalText(1)});
    });
}

auto ClaudeUsageDatabase::setCodexFile(const std::string& path, bool records, const std::optional<std::string>& model)
    -> Result<void> {
    return guarded([&] {
        // The whole row is replaced, so passing no model erases one stored earlier; a caller that
        // wants to keep it must pass it again.
        db->cached("INSERT OR REPLACE INTO codex_files (path, records, model) VALUES (?, ?, ?)")
            .bindAll(path, records ? 1 : 0, model)
            .run();
    });
}

auto ClaudeUsageDatabase::recordAttempt(const std::string& source, Date at, const std::optional<std::string>& error,
                                        std::optional<Date> newData) -> Result<void> {
    return guarded([&] {
        // The presence of an error decides, not its text. After a failure the NULL bound here is
        // what makes COALESCE keep the stored success time.
        const std::optional<Date> success = error ? std::nullopt : std::optional<Date>(at);
        // A failure keeps the last success, a success clears the error, and
        // the time of the newest data only moves forward.
        db->cached("INSERT INTO source_status (source, last_attempt, last_success, last_data, last_error) "
                   "VALUES (?, ?, ?, ?, ?) ON CONFLICT (source) DO UPDATE SET "
                   "last_attempt = excluded.last_attempt, "
                   "last_success = COALESCE(excluded.last_success, last_success), "
                   "last_data = max(IFNULL(last_data, 0), IFNULL(excluded.last_data, 0)), "
                   "last_error = excluded.last_error")
            .bindAll(source, at, success, newData, error)
            .run();
    });
}

// Zero means "unknown" here: when neither the stored nor the new data time is known, the update in
// recordAttempt writes max(0, 0) = 0, which would otherwise read as a date in 1970.
static std::optional<Date> positiveDate(const SqliteStatement& statement, int column) {
    const auto value = statement.optionalReal(column);
    if (!value || *value <= 0)
        return std::nullopt;
    return Date(*value);
}

auto ClaudeUsageDatabase::sourceStatuses() -> Result<std::map<std::string, SourceStatus>> {
    return guarded([&] {
        auto statement =
            db->cached("SELECT source, last_attempt, last_success, last_data, last_error FROM source_status");
        std::map<std::string, SourceStatus> statuses;
        while (statement.step()) {
            SourceStatus status{statement.text(0), positiveDate(statement, 1), positiveDate(statement, 2),
                                positiveDate(statement, 3), statement.optionalText(4)};
            // The key is copied out first because `status` is moved from in the same call that
            // needs its source.
            auto key = status.source;
            statuses.insert_or_assign(std::move(key), std::move(status));
        }
        return statuses;
    });
}

} // namespace harbex
