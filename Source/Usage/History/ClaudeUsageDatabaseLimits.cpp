// Limit samples, plan-limit windows and plan samples of the usage database.

#include "Foundation/Sqlite/SqliteConnection.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Usage/History/ClaudeUsageDatabaseGuard.h"

#include <cmath>

namespace harbex {

using claudeusage::guarded;

// Keeps usage percentages in three forms: raw limit samples, windows that merge the observations
// of one reset, and plan samples per source. Limit samples feed two of them, since inserting them
// also updates the windows through upsertWindow, the path that record takes for a single
// observation. From the plan samples it also works out when a limit last reset, and together with
// the requests table when activity first began. Repeated input is harmless to the stored data,
// because samples have unique keys and windows merge by minimum and maximum.
static constexpr double fiveHourLength = 18000; // seconds
static constexpr double weeklyLength = 604800;  // seconds

// A type other than the weekly one gets the five-hour length, so a new kind of window needs its
// own case here or its estimated start will be wrong.
static double windowLength(const std::string& type) {
    return type == ClaudeUsageDatabase::weeklyWindow ? weeklyLength : fiveHourLength;
}

// Lets SqliteError through, so it has to be called inside guarded, as insert and record do. The
// result does not depend on the order of observations: an older one can only move first_seen back
// or raise the peak.
void ClaudeUsageDatabase::upsertWindow(const std::string& type, Date resetsAt, double percentage, Date observedAt) {
    // Claude reports the same reset with a few seconds of jitter; the minute
    // is what identifies a window.
    const double minute = std::round(resetsAt.secondsSince1970 / 60) * 60;
    // Five-hour resets reported at 35998 and 36002 both round to 36000 and share one row, with an
    // estimated start of 36000 - 18000 = 18000. If they carry 40 and then 35 percent, the peak
    // stays 40. The start is not updated on conflict because it follows from the type and minute
    // that form the key.
    db->cached("INSERT INTO windows (type, resets_at, estimated_start, peak_percentage, first_seen, last_seen) "
               "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (type, resets_at) DO UPDATE SET "
               "peak_percentage = max(peak_percentage, excluded.peak_percentage), "
               "first_seen = min(first_seen, excluded.first_seen), "
               "last_seen = max(last_seen, excluded.last_seen)")
        .bindAll(type, minute, minute - windowLength(type), percentage, observedAt, observedAt)
        .run();
}

auto ClaudeUsageDatabase::insert(const std::vector<ClaudeLimitSample>& samples) -> Result<void> {
    if (samples.empty())
        return {};
    return guarded([&] {
        {
            // What counts as a duplicate is set by the index limit_samples_identity: the same
            // timestamp and model. The index replaces a missing model by a fixed value, so two
            // samples of one time without a model also collide, which plain NULLs would not do.
            auto statement =
                db->cached("INSERT OR IGNORE INTO limit_samples (timestamp, five_hour_percentage, five_hour_resets_at, "
                           "weekly_percentage, weekly_resets_at, model, session_cost) VALUES (?, ?, ?, ?, ?, ?, ?)");
            for (const auto& sample : samples) {
                statement
                    .bindAll(sample.timestamp, sample.fiveHourPercentage, sample.fiveHourResetsAt,
                             sample.weeklyPercentage, sample.weeklyResetsAt, sample.model, sample.sessionCost)
                    .run();
            }
        }
        // Duplicates skipped above still reveal their windows.
        for (const auto& sample : samples) {
            // A window needs both its percentage and its reset time; a sample with only one of
            // them is stored but yields no window. A percentage of 0 is present and does count.
            if (sample.fiveHourPercentage && sample.fiveHourResetsAt)
                upsertWindow(fiveHourWindow, *sample.fiveHourResetsAt, *sample.fiveHourPercentage, sample.timestamp);
            if (sample.weeklyPercentage && sample.weeklyResetsAt)
                upsertWindow(weeklyWindow, *sample.weeklyResetsAt, *sample.weeklyPercentage, sample.timestamp);
        }
    });
}

auto ClaudeUsageDatabase::sampleCount() -> Result<std::int64_t> {
    return guarded([&] { return scalarInt("SELECT count(*) FROM limit_samples"); });
}

auto ClaudeUsageDatabase::record(const ClaudeLimitWindow& window, const std::string& type) -> Result<void> {
    return guarded([&] { upsertWindow(type, window.resetsAt, window.usedPercentage, window.observedAt); });
}

auto ClaudeUsageDatabase::windows(const std::string& type) -> Result<std::vector<Window>> {
    return guarded([&] {
        auto statement = db->cached("SELECT type, resets_at, estimated_start, peak_percentage, first_seen, last_seen "
                                    "FROM windows WHERE type = ? ORDER BY resets_at");
        statement.bindAll(type);
        std::vector<Window> rows;
        while (statement.step()) {
            rows.push_back(Window{statement.isNull(0) ? type : statement.text(0), statement.date(1), statement.date(2),
                                  statement.real(3), statement.date(4), statement.date(5)});
        }
        return rows;
    });
}

auto ClaudeUsageDatabase::latestWindow(const std::string& type) -> Result<std::optional<ClaudeLimitWindow>> {
    return guarded([&] {
        // The latest window is the one with the latest reset, not the one seen last. The
        // percentage is its peak and the time its last sighting, so they can stem from different
        // observations: 60 percent followed by 55 returns 60 with the time of the 55.
        auto statement = db->cached("SELECT resets_at, peak_percentage, last_seen FROM windows WHERE type = ? "
                                    "ORDER BY resets_at DESC LIMIT 1");
        statement.bindAll(type);
        if (!statement.step())
            return std::optional<ClaudeLimitWindow>();
        ClaudeLimitWindow window;
        window.resetsAt = statement.date(0);
        window.usedPercentage = statement.real(1);
        window.observedAt = statement.date(2);
        return std::optional<ClaudeLimitWindow>(window);
    });
}

auto ClaudeUsageDatabase::insert(const std::vector<ClaudePlanSample>& samples, const std::string& source)
    -> Result<std::int64_t> {
    if (samples.empty())
        return std::int64_t(0);
    return guarded([&] {
        auto statement =
            db->cached("INSERT OR IGNORE INTO plan_samples (source, timestamp, five_hour, weekly) VALUES (?, ?, ?, ?)");
        // Count what each insert did, not the table before and after: the
        // helper program may be adding rows through its own connection.
        std::int64_t added = 0;
        for (const auto& sample : samples) {
            // The value stays in seconds, rounded to three decimals. The timestamp is part of the
            // primary key, so readings at 1000.1231 and 1000.1234 both become 1000.123 and the
            // second is ignored.
            const double milliseconds = std::round(sample.timestamp.secondsSince1970 * 1000) / 1000;
            statement.bindAll(source, milliseconds, sample.fiveHour, sample.weekly).run();
            added += db->changes();
        }
        return added;
    });
}

auto ClaudeUsageDatabase::latestPlanSample(const std::string& source) -> Result<std::optional<ClaudePlanSample>> {
    return guarded([&] {
        // Source and timestamp form the primary key, so two rows cannot tie for the latest. Either
        // percentage may be missing in the row that is returned.
        auto statement = db->cached("SELECT timestamp, five_hour, weekly FROM plan_samples WHERE source = ? "
                                    "ORDER BY timestamp DESC LIMIT 1");
        statement.bindAll(source);
        if (!statement.step())
            return std::optional<ClaudePlanSample>();
        return std::optional<ClaudePlanSample>(
            ClaudePlanSample(statement.date(0), statement.optionalReal(1), statement.optionalReal(2)));
    });
}

auto ClaudeUsageDatabase::planSampleCount() -> Result<std::int64_t> {
    return guarded([&] { return scalarInt("SELECT count(*) FROM plan_samples"); });
}

// A reset shows as a drop of more than half a point. A drop to exactly 0 in
// the first 3 s of a minute is the reset itself, at the start of that minute;
// otherwise the last sample before the drop is the best we know.
static std::string resetCheckpointStatement(const char* column) {
    const std::string name(column);
    // NULL values are filtered out before LAG runs, so a sample is compared with the last one that
    // had a value. With 42 at 1195 and 0 at 1202, the drop lies 2 s into its minute and gives
    // 1200; with 1 instead of 0 it gives 1195. The first sample has no predecessor and cannot be a
    // drop, and max keeps the latest reset.
    return "WITH ordered AS (SELECT timestamp, " + name +
           " AS value, "
           "LAG(" +
           name +
           ") OVER (ORDER BY timestamp) AS previous, "
           "LAG(timestamp) OVER (ORDER BY timestamp) AS previous_time "
           "FROM plan_samples WHERE source = ? AND " +
           name +
           " IS NOT NULL) "
           "SELECT max(CASE WHEN value = 0 AND timestamp - floor(timestamp / 60) * 60 < 3 "
           "THEN floor(timestamp / 60) * 60 ELSE previous_time END) FROM ordered "
           "WHERE previous IS NOT NULL AND value < previous - 0.5";
}

auto ClaudeUsageDatabase::latestResetCheckpoint(const std::string& column, const std::string& planSource)
    -> Result<std::optional<Date>> {
    // Only the two known column names ever reach the statement text.
    static const std::string fiveHour = resetCheckpointStatement(fiveHourWindow);
    // The window type constants serve as column names of plan_samples here, so their values have
    // to stay in step with the schema.
    static const std::string weekly = resetCheckpointStatement(weeklyWindow);
    // An unknown column name is answered with an empty optional in a successful Result, not with a
    // failure.
    const std::string* sql = column == fiveHourWindow ? &fiveHour : column == weeklyWindow ? &weekly : nullptr;
    if (!sql)
        return std::optional<Date>();
    return guarded([&] {
        auto statement = db->cached(*sql);
        statement.bindAll(planSource);
        if (!statement.step())
            return std::optional<Date>();
        // When no drop is found, max still returns one row holding NULL, which means no
        // checkpoint.
        return statement.optionalDate(0);
    });
}

auto ClaudeUsageDatabase::firstClaudeActivity(Date after, const std::string& planSource)
    -> Result<std::optional<Date>> {
    return guarded([&] {
        // The numbered parameters let `after` be bound once and used in both halves. The outer min
        // skips NULL, so one empty table does not hide the other: a first request at 500 and a
        // first plan sample at 450 give 450. Plan samples count only above 0 percent, which also
        // leaves out those without a five-hour value.
        auto statement =
            db->cached("SELECT min(first) FROM (SELECT min(timestamp) AS first FROM requests WHERE timestamp > ?1 "
                       "UNION ALL SELECT min(timestamp) FROM plan_samples WHERE source = ?2 AND timestamp > ?1 "
                       "AND five_hour > 0)");
        statement.bindAll(after, planSource);
        if (!statement.step())
            return std::optional<Date>();
        return statement.optionalDate(0);
    });
}

} // namespace harbex
