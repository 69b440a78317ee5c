// Backup of the usage database and merge of another one into it.
//
// The file to merge comes out of a settings file that someone handed us, so
// it is not trusted: the connection runs in SQLite's defensive mode with
// trusted schema off (set when it opens), the file must pass a quick check,
// each table read must be a real table with our columns, the columns are
// named, and rows with times that are not finite or percentages outside
// 0–100 are left behind. Anything wrong with the file itself fails the merge
// before a row is written, and the transaction makes it all or nothing.

#include "Foundation/Sqlite/SqliteConnection.h"
#include "Foundation/Sqlite/SqliteTransaction.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Usage/History/ClaudeUsageDatabaseGuard.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

namespace harbex {

using claudeusage::guarded;

auto ClaudeUsageDatabase::backup(const std::string& destination) -> Result<void> {
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
    return guarded([&] {
        auto statement = db->prepare("VACUUM INTO ?");
        statement.bindAll(destination);
        statement.run();
    });
}

namespace {

struct IncomingTable {
    const char* name;
    std::vector<const char*> columns;
    bool required;
};

const std::vector<IncomingTable>& incomingTables() {
    static const std::vector<IncomingTable> tables{
        {"requests",
         {"message_id", "request_id", "timestamp", "model", "input_tokens", "output_tokens", "cache_write_tokens",
          "cache_write_1h_tokens", "cache_read_tokens", "session", "project", "source_file", "created_at"},
         true},
        {"limit_samples",
         {"timestamp", "five_hour_percentage", "five_hour_resets_at", "weekly_percentage", "weekly_resets_at", "model",
          "session_cost"},
         true},
        {"windows", {"type", "resets_at", "estimated_start", "peak_percentage", "first_seen", "last_seen"}, true},
        {"prices",
         {"model", "effective_from", "input_rate", "output_rate", "cache_write_rate", "cache_write_1h_rate",
          "cache_read_rate"},
         true},
        // Files of earlier versions have no plan samples.
        {"plan_samples", {"source", "timestamp", "five_hour", "weekly"}, false},
    };
    return tables;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Longer than any identifier, model name or path we store. A text column of
// the incoming file can be anything a view or a virtual table makes up; a row
// that carries megabytes in one is left behind rather than copied.
constexpr int maxTextLength = 4096; // characters

// Row conditions. Only the fixed column names above are ever put in here.
std::string text(const std::string& column) {
    return "(typeof(" + column + ") = 'text' AND length(" + column + ") <= " + std::to_string(maxTextLength) + ")";
}
std::string optionalText(const std::string& column) { return "(" + column + " IS NULL OR " + text(column) + ")"; }
std::string finite(const std::string& column) {
    return "(typeof(" + column + ") IN ('integer', 'real') AND abs(" + column + ") <= 1.7976931348623157e308)";
}
std::string optionalFinite(const std::string& column) { return "(" + column + " IS NULL OR " + finite(column) + ")"; }
std::string percentage(const std::string& column) {
    return "(typeof(" + column + ") IN ('integer', 'real') AND " + column + " BETWEEN 0 AND 100)";
}
std::string optionalPercentage(const std::string& column) {
    return "(" + column + " IS NULL OR " + percentage(column) + ")";
}
std::string count(const std::string& column) { return "(typeof(" + column + ") = 'integer' AND " + column + " >= 0)"; }
std::string rate(const std::string& column) { return "(" + finite(column) + " AND " + column + " >= 0)"; }

std::string all(std::initializer_list<std::string> conditions) {
    std::string joined;
    for (const auto& condition : conditions)
        joined += (joined.empty() ? "" : " AND ") + condition;
    return joined;
}

std::string mergeStatements(bool withPlanSamples) {
    std::string sql =
        "INSERT OR IGNORE INTO requests (message_id, request_id, timestamp, model, input_tokens, output_tokens, "
        "cache_write_tokens, cache_write_1h_tokens, cache_read_tokens, session, project, source_file, created_at) "
        "SELECT message_id, request_id, timestamp, model, input_tokens, output_tokens, cache_write_tokens, "
        "cache_write_1h_tokens, cache_read_tokens, session, project, source_file, created_at "
        "FROM incoming.requests WHERE " +
        all({text("message_id"), text("request_id"), finite("timestamp"), text("model"), count("input_tokens"),
             count("output_tokens"), count("cache_write_tokens"), count("cache_write_1h_tokens"),
             count("cache_read_tokens"), optionalText("session"), optionalText("project"), optionalText("source_file"),
             finite("created_at")}) +
        ";\n"
        "INSERT OR IGNORE INTO limit_samples (timestamp, five_hour_percentage, five_hour_resets_at, "
        "weekly_percentage, weekly_resets_at, model, session_cost) "
        "SELECT timestamp, five_hour_percentage, five_hour_resets_at, weekly_percentage, weekly_resets_at, model, "
        "session_cost FROM incoming.limit_samples WHERE " +
        all({finite("timestamp"), optionalPercentage("five_hour_percentage"), optionalFinite("five_hour_resets_at"),
             optionalPercentage("weekly_percentage"), optionalFinite("weekly_resets_at"), optionalText("model"),
             optionalFinite("session_cost")}) +
        ";\n"
        "INSERT INTO windows (type, resets_at, estimated_start, peak_percentage, first_seen, last_seen) "
        "SELECT type, resets_at, estimated_start, peak_percentage, first_seen, last_seen FROM incoming.windows "
        "WHERE " +
        all({text("type"), finite("resets_at"), finite("estimated_start"), percentage("peak_percentage"),
             finite("first_seen"), finite("last_seen")}) +
        " ON CONFLICT (type, resets_at) DO UPDATE SET "
        "peak_percentage = max(peak_percentage, excluded.peak_percentage), "
        "first_seen = min(first_seen, excluded.first_seen), "
        "last_seen = max(last_seen, excluded.last_seen);\n"
        "INSERT OR IGNORE INTO prices (model, effective_from, input_rate, output_rate, cache_write_rate, "
        "cache_write_1h_rate, cache_read_rate) "
        "SELECT model, effective_from, input_rate, output_rate, cache_write_rate, cache_write_1h_rate, "
        "cache_read_rate FROM incoming.prices WHERE " +
        all({text("model"), finite("effective_from"), rate("input_rate"), rate("output_rate"), rate("cache_write_rate"),
             rate("cache_write_1h_rate"), rate("cache_read_rate")}) +
        ";\n";
    if (withPlanSamples) {
        sql +=
            "INSERT OR IGNORE INTO plan_samples (source, timestamp, five_hour, weekly) "
            "SELECT source, timestamp, five_hour, weekly FROM incoming.plan_samples WHERE " +
            all({text("source"), finite("timestamp"), optionalPercentage("five_hour"), optionalPercentage("weekly")}) +
            ";\n";
    }
    return sql;
}

} // namespace

// Throws unless the attached file is sound and every table we read is a
// plain table with our columns. Returns whether it has plan samples.
static bool checkIncomingFile(SqliteConnection& db) {
    {
        auto check = db.prepare("PRAGMA incoming.quick_check");
        const std::string verdict = check.step() && !check.isNull(0) ? check.text(0) : "ok";
        if (verdict != "ok")
            throw SqliteError{"The usage database to merge is damaged: " + verdict};
    }
    bool hasPlanSamples = false;
    for (const auto& table : incomingTables()) {
        // The kind as SQLite itself took the schema ('table', 'view', 'virtual'
        // or 'shadow'), not as the stored text happens to spell it.
        auto kind = db.prepare("SELECT type FROM pragma_table_list(?) WHERE schema = 'incoming'");
        kind.bindAll(table.name);
        if (!kind.step()) {
            if (table.required)
                throw SqliteError{std::string("The usage database to merge has no table ") + table.name + "."};
            continue;
        }
        if (kind.text(0) != "table")
            throw SqliteError{std::string("In the usage database to merge, ") + table.name + " is not a table."};

        auto columns = db.prepare("SELECT name FROM pragma_table_info(?, 'incoming')");
        columns.bindAll(table.name);
        std::set<std::string> present;
        while (columns.step())
            present.insert(lowercased(columns.text(0)));
        for (const char* column : table.columns) {
            if (!present.count(column))
                throw SqliteError{std::string("In the usage database to merge, the table ") + table.name +
                                  " has no column " + column + "."};
        }
        if (std::string(table.name) == "plan_samples")
            hasPlanSamples = true;
    }
    return hasPlanSamples;
}

auto ClaudeUsageDatabase::merge(const std::string& source) -> Result<void> {
    auto attached = guarded([&] {
        auto statement = db->prepare("ATTACH DATABASE ? AS incoming");
        statement.bindAll(source);
        statement.run();
    });
    if (!attached)
        return attached;
    return guarded([&] {
        struct Detach {
            SqliteConnection& db;
            ~Detach() { db.executeIgnoringFailure("DETACH DATABASE incoming"); }
        } detach{*db};
        SqliteTransaction transaction(*db);
        const bool withPlanSamples = checkIncomingFile(*db);
        db->execute(mergeStatements(withPlanSamples));
        transaction.commit();
    });
}

} // namespace harbex
