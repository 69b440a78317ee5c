#include "Usage/History/ClaudeUsageDatabase.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Sqlite/SqliteConnection.h"
#include "Foundation/Sqlite/SqliteTransaction.h"
#include "Usage/History/ClaudePricing.h"
#include "Usage/History/ClaudeUsageDatabaseGuard.h"
#include "Usage/History/ClaudeUsageDatabaseSchema.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sqlite3.h>
#include <thread>

namespace harbex {

using claudeusage::guarded;

ClaudeUsageDatabase::ClaudeUsageDatabase(std::string url, std::unique_ptr<SqliteConnection> connection)
    : url_(std::move(url)), db(std::move(connection)) {}

ClaudeUsageDatabase::~ClaudeUsageDatabase() = default;

auto ClaudeUsageDatabase::open(const std::string& path) -> Result<std::unique_ptr<ClaudeUsageDatabase>> {
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        if (auto made = FileSystem::createDirectories(folder.string(), 0700); !made)
            return Failure::fileSystem("The folder " + folder.string() +
                                       " could not be created: " + made.error().message);
    }
    auto connection = SqliteConnection::open(path);
    if (!connection)
        return Failure::open(connection.error());
    std::unique_ptr<ClaudeUsageDatabase> database(new ClaudeUsageDatabase(path, std::move(*connection)));
    auto* handle = database->db->handle();
    sqlite3_busy_timeout(handle, 3000);
    // Nothing here needs to write the schema by hand or run functions from a
    // schema: keep both off, which also covers a database attached by merge.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    auto prepare = [&] {
        return guarded([&] {
            database->db->execute("PRAGMA journal_mode = WAL");
            database->db->execute("PRAGMA synchronous = NORMAL");
            // Bulk ingests write much: checkpoint every 32 MB rather than every 4 MB,
            // which spares most of the disk syncs, and trim the log when it grew past twice that.
            database->db->execute("PRAGMA wal_autocheckpoint = 8000");
            database->db->execute("PRAGMA journal_size_limit = 67108864");
            database->migrate();
        });
    };
    auto migrated = prepare();
    // Two connections preparing a new file at once: switching it to WAL takes
    // the file whole, and SQLite answers "locked" at once there instead of
    // waiting, so the one that lost tries again for as long as a busy wait would.
    for (int attempt = 0; !migrated && attempt < 30; ++attempt) {
        const int code = sqlite3_errcode(handle);
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        migrated = prepare();
    }
    if (!migrated)
        return migrated.error();
    return database;
}

void ClaudeUsageDatabase::migrate() {
    db->execute(claudeusageschema::text);
    addMissingColumns();
    if (metaValue("default_prices") == defaultPricesStamp)
        return;
    SqliteTransaction transaction(*db);
    for (const auto& price : ClaudePricing::defaults())
        insertPriceRow(price, false);
    setMeta("default_prices", defaultPricesStamp);
    transaction.commit();
}

void ClaudeUsageDatabase::addMissingColumns() {
    const auto hasColumn = [&](const claudeusageschema::AddedColumn& added) {
        auto statement = db->prepare("SELECT 1 FROM pragma_table_info(?, 'main') WHERE name = ?");
        statement.bindAll(added.table, added.column);
        return statement.step();
    };
    for (const auto& added : claudeusageschema::addedColumns) {
        if (hasColumn(added))
            continue;
        // The application and the helper may open an older file at the same
        // moment: under the write lock one of them adds the column and the
        // other finds it there.
        SqliteTransaction transaction(*db);
        if (!hasColumn(added))
            db->execute(std::string("ALTER TABLE ") + added.table + " ADD COLUMN " + added.column + " " +
                        added.definition);
        transaction.commit();
    }
}

std::optional<std::string> ClaudeUsageDatabase::metaValue(const std::string& key) {
    auto statement = db->cached("SELECT value FROM meta WHERE key = ?");
    statement.bindAll(key);
    if (!statement.step())
        return std::nullopt;
    return statement.text(0);
}

void ClaudeUsageDatabase::setMeta(const std::string& key, const std::string& value) {
    db->cached("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)").bindAll(key, value).run();
}

std::int64_t ClaudeUsageDatabase::scalarInt(const char* sql) {
    auto statement = db->cached(sql);
    if (!statement.step())
        return 0;
    return statement.integer(0);
}

auto ClaudeUsageDatabase::execute(const std::string& sql) -> Result<void> {
    return guarded([&] { db->execute(sql); });
}

auto ClaudeUsageDatabase::transaction(const std::function<Result<void>()>& body) -> Result<void> {
    if (batchOpen())
        return savepoint(body);
    Result<void> outcome;
    auto begun = guarded([&] {
        SqliteTransaction transaction(*db);
        outcome = body();
        if (outcome)
            transaction.commit();
    });
    if (!begun)
        return begun;
    return outcome;
}

auto ClaudeUsageDatabase::savepoint(const std::function<Result<void>()>& body) -> Result<void> {
    Result<void> outcome;
    auto begun = guarded([&] {
        db->execute("SAVEPOINT part");
        try {
            outcome = body();
        } catch (...) {
            undoSavepoint();
            throw;
        }
        if (outcome)
            db->execute("RELEASE part");
        else
            undoSavepoint();
    });
    if (!begun)
        return begun;
    return outcome;
}

void ClaudeUsageDatabase::undoSavepoint() noexcept {
    // Some failures end the whole transaction; then there is nothing left to undo.
    if (!batchOpen())
        return;
    db->executeIgnoringFailure("ROLLBACK TO part");
    db->executeIgnoringFailure("RELEASE part");
}

auto ClaudeUsageDatabase::beginBatch() -> Result<void> {
    return guarded([&] {
        // A batch only writes its pages out once if they stay in the cache
        // till the commit; with the default 2 MB, a batch spilled them to the
        // log and read them back many times over. The cache grows only to
        // what the batch touches, and is given back when the batch ends.
        db->execute("PRAGMA cache_size = -" + std::to_string(batchCacheKilobytes));
        // Each savepoint keeps the pages it changes in a journal of its own
        // (a chunk's worth), for a rollback; on disk that was one temporary
        // file written page by page, as large as everything the batch wrote.
        // It is thrown away at the savepoint's end either way, so nothing
        // durable depends on where it lives.
        db->execute("PRAGMA temp_store = MEMORY");
        db->execute("BEGIN IMMEDIATE");
    });
}

auto ClaudeUsageDatabase::commitBatch() -> Result<void> {
    auto committed = guarded([&] { db->execute("COMMIT"); });
    if (!committed)
        rollbackBatch();
    restoreAfterBatch();
    return committed;
}

void ClaudeUsageDatabase::rollbackBatch() {
    if (!batchOpen())
        return;
    db->executeIgnoringFailure("ROLLBACK");
    restoreAfterBatch();
}

void ClaudeUsageDatabase::restoreAfterBatch() noexcept {
    db->executeIgnoringFailure("PRAGMA cache_size = -2000"); // SQLite's default
    db->executeIgnoringFailure("PRAGMA temp_store = DEFAULT");
}

bool ClaudeUsageDatabase::batchOpen() const { return sqlite3_get_autocommit(db->handle()) == 0; }

auto ClaudeUsageDatabase::integrityCheck() -> Result<std::string> {
    return guarded([&] {
        auto statement = db->prepare("PRAGMA quick_check");
        if (!statement.step() || statement.isNull(0))
            return std::string("ok");
        return statement.text(0);
    });
}

auto ClaudeUsageDatabase::checkWritable() -> Result<void> {
    return guarded([&] {
        // Takes the write lock and writes, then rolls back as the transaction ends uncommitted.
        SqliteTransaction transaction(*db);
        db->execute("INSERT OR REPLACE INTO meta (key, value) VALUES ('write_check', 'ok')");
    });
}

auto ClaudeUsageDatabase::reindex() -> Result<void> {
    return guarded([&] { db->execute("REINDEX"); });
}

// MARK: Claude requests and file positions

namespace {

// Rows per upsert statement. One statement per row spent most of a bulk
// import on starting, journalling and resetting statements; a few dozen rows
// each spread that cost, while staying far below SQLite's parameter limit.
constexpr std::size_t rowsPerInsert = 32;
constexpr int columnsPerRequest = 13;

std::string insertRequestsSQL(std::size_t rows) {
    std::string sql = "INSERT INTO requests (message_id, request_id, timestamp, model, input_tokens, output_tokens, "
                      "cache_write_tokens, cache_write_1h_tokens, cache_read_tokens, session, project, source_file, "
                      "created_at) VALUES ";
    for (std::size_t row = 0; row < rows; ++row)
        sql += row == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // A message met again keeps its first record's fields and the largest of
    // each count. SQLite takes a statement's rows one after the other, so a
    // repeat within one statement is folded as it would be one by one.
    sql += " ON CONFLICT (message_id, request_id) DO UPDATE SET "
           "input_tokens = max(input_tokens, excluded.input_tokens), "
           "output_tokens = max(output_tokens, excluded.output_tokens), "
           "cache_write_tokens = max(cache_write_tokens, excluded.cache_write_tokens), "
           "cache_write_1h_tokens = max(cache_write_1h_tokens, excluded.cache_write_1h_tokens), "
           "cache_read_tokens = max(cache_read_tokens, excluded.cache_read_tokens)";
    return sql;
}

} // namespace

auto ClaudeUsageDatabase::insert(const std::vector<ClaudeRequest>& requests,
                                 const std::optional<std::string>& sourceFile, Date now) -> Result<void> {
    if (requests.empty())
        return {};
    return guarded([&] {
        static const std::string oneRow = insertRequestsSQL(1);
        static const std::string fullBlock = insertRequestsSQL(rowsPerInsert);
        for (std::size_t at = 0; at < requests.size(); at += rowsPerInsert) {
            const std::size_t rows = std::min(rowsPerInsert, requests.size() - at);
            auto statement = db->cached(rows == rowsPerInsert ? fullBlock
                                        : rows == 1           ? oneRow
                                                              : insertRequestsSQL(rows));
            for (std::size_t row = 0; row < rows; ++row) {
                const auto& request = requests[at + row];
                const int first = static_cast<int>(row) * columnsPerRequest;
                statement.bind(first + 1, request.messageID)
                    .bind(first + 2, request.requestID)
                    .bind(first + 3, request.timestamp)
                    .bind(first + 4, request.model)
                    .bind(first + 5, request.inputTokens)
                    .bind(first + 6, request.outputTokens)
                    .bind(first + 7, request.cacheWriteTokens)
                    .bind(first + 8, request.cacheWrite1hTokens)
                    .bind(first + 9, request.cacheReadTokens)
                    .bind(first + 10, request.session)
                    .bind(first + 11, request.project)
                    .bind(first + 12, sourceFile)
                    .bind(first + 13, now);
            }
            statement.run();
        }
    });
}

auto ClaudeUsageDatabase::requests(Date from, Date to) -> Result<std::vector<ClaudeRequest>> {
    return guarded([&] {
        auto statement = db->cached(
            "SELECT message_id, request_id, timestamp, model, input_tokens, output_tokens, cache_write_tokens, "
            "cache_write_1h_tokens, cache_read_tokens, session, project FROM requests "
            "WHERE timestamp >= ? AND timestamp < ? ORDER BY timestamp");
        statement.bindAll(from, std::min(to.secondsSince1970, claudeusage::latestBound));
        std::vector<ClaudeRequest> found;
        while (statement.step()) {
            ClaudeRequest request;
            request.messageID = statement.text(0);
            request.requestID = statement.text(1);
            request.timestamp = statement.date(2);
            request.model = statement.isNull(3) ? "unknown" : statement.text(3);
            request.inputTokens = statement.integer(4);
            request.outputTokens = statement.integer(5);
            request.cacheWriteTokens = statement.integer(6);
            request.cacheWrite1hTokens = statement.integer(7);
            request.cacheReadTokens = statement.integer(8);
            request.session = statement.optionalText(9);
            request.project = statement.optionalText(10);
            found.push_back(std::move(request));
        }
        return found;
    });
}

auto ClaudeUsageDatabase::latestRequestDate() -> Result<std::optional<Date>> {
    return guarded([&] {
        auto statement = db->cached("SELECT max(timestamp) FROM requests");
        if (!statement.step())
            return std::optional<Date>();
        return statement.optionalDate(0);
    });
}

auto ClaudeUsageDatabase::requestCount() -> Result<std::int64_t> {
    return guarded([&] { return scalarInt("SELECT count(*) FROM requests"); });
}

auto ClaudeUsageDatabase::claudeUsageByDay(Date from) -> Result<std::vector<ModelDayUsage>> {
    return guarded([&] {
        // Converting every row to local time dominated the query. Every time
        // zone offset and every daylight-saving change falls on a quarter hour,
        // so rows are summed per quarter hour first and only those converted.
        auto statement = db->cached(
            "SELECT date(quarter * 900, 'unixepoch', 'localtime') AS day, model, SUM(input), SUM(output), "
            "SUM(cache_write), SUM(cache_write_1h), SUM(cache_read), SUM(count) FROM ("
            "SELECT CAST(floor(timestamp / 900) AS INTEGER) AS quarter, model, SUM(input_tokens) AS input, "
            "SUM(output_tokens) AS output, SUM(cache_write_tokens) AS cache_write, "
            "SUM(cache_write_1h_tokens) AS cache_write_1h, SUM(cache_read_tokens) AS cache_read, COUNT(*) AS count "
            "FROM requests WHERE timestamp >= ? GROUP BY quarter, model) GROUP BY day, model");
        statement.bindAll(from);
        std::vector<ModelDayUsage> days;
        while (statement.step()) {
            ModelDayUsage usage(statement.text(0), statement.isNull(1) ? "unknown" : statement.text(1));
            usage.input = statement.integer(2);
            usage.output = statement.integer(3);
            usage.cacheWrite = statement.integer(4);
            usage.cacheWrite1h = statement.integer(5);
            usage.cacheRead = statement.integer(6);
            usage.requests = statement.integer(7);
            days.push_back(std::move(usage));
        }
        return days;
    });
}

namespace {

// Reads offset, inode, size and fingerprint from `first` on. The inode and
// the fingerprint were stored by their bit patterns; offsets and sizes are
// always below 2^63, so the same reading serves them all. A row written
// before fingerprints were kept has none.
ClaudeUsageDatabase::FileState fileStateAt(const SqliteStatement& statement, int first) {
    ClaudeUsageDatabase::FileState state{static_cast<std::uint64_t>(statement.integer(first)),
                                         static_cast<std::uint64_t>(statement.integer(first + 1)),
                                         static_cast<std::uint64_t>(statement.integer(first + 2))};
    if (const auto fingerprint = statement.optionalInteger(first + 3))
        state.fingerprint = static_cast<std::uint64_t>(*fingerprint);
    return state;
}

} // namespace

auto ClaudeUsageDatabase::fileState(const std::string& path) -> Result<std::optional<FileState>> {
    return guarded([&] {
        auto statement = db->cached("SELECT offset, inode, size, fingerprint FROM ingested_files WHERE path = ?");
        statement.bindAll(path);
        if (!statement.step())
            return std::optional<FileState>();
        return std::optional<FileState>(fileStateAt(statement, 0));
    });
}

auto ClaudeUsageDatabase::fileStates() -> Result<std::map<std::string, FileState>> {
    return guarded([&] {
        std::map<std::string, FileState> states;
        auto statement = db->cached("SELECT path, offset, inode, size, fingerprint FROM ingested_files");
        while (statement.step())
            states.emplace(statement.text(0), fileStateAt(statement, 1));
        return states;
    });
}

auto ClaudeUsageDatabase::setFileState(const std::string& path, const FileState& state, Date now) -> Result<void> {
    const auto bits = [](std::uint64_t value) { return static_cast<std::int64_t>(value); };
    return guarded([&] {
        db->cached("INSERT OR REPLACE INTO ingested_files (path, offset, inode, size, updated_at, fingerprint) "
                   "VALUES (?, ?, ?, ?, ?, ?)")
            .bindAll(path, bits(state.offset), bits(state.inode), bits(state.size), now,
                     state.fingerprint ? std::optional<std::int64_t>(bits(*state.fingerprint)) : std::nullopt)
            .run();
    });
}

// MARK: Prices

void ClaudeUsageDatabase::insertPriceRow(const ClaudePrice& price, bool replace) {
    const char* sql = replace ? "INSERT OR REPLACE INTO prices (model, effective_from, input_rate, output_rate, "
                                "cache_write_rate, cache_write_1h_rate, cache_read_rate) VALUES (?, ?, ?, ?, ?, ?, ?)"
                              : "INSERT OR IGNORE INTO prices (model, effective_from, input_rate, output_rate, "
                                "cache_write_rate, cache_write_1h_rate, cache_read_rate) VALUES (?, ?, ?, ?, ?, ?, ?)";
    db->cached(sql)
        .bindAll(price.model, price.effectiveFrom, price.input, price.output, price.cacheWrite, price.cacheWrite1h,
                 price.cacheRead)
        .run();
}

auto ClaudeUsageDatabase::prices() -> Result<std::vector<ClaudePrice>> {
    return guarded([&] {
        auto statement = db->cached("SELECT model, effective_from, input_rate, output_rate, cache_write_rate, "
                                    "cache_write_1h_rate, cache_read_rate FROM prices ORDER BY model, effective_from");
        std::vector<ClaudePrice> rows;
        while (statement.step()) {
            ClaudePrice price;
            price.model = statement.text(0);
            price.effectiveFrom = statement.date(1);
            price.input = statement.real(2);
            price.output = statement.real(3);
            price.cacheWrite = statement.real(4);
            price.cacheWrite1h = statement.real(5);
            price.cacheRead = statement.real(6);
            rows.push_back(std::move(price));
        }
        return rows;
    });
}

auto ClaudeUsageDatabase::insertPrice(const ClaudePrice& price, bool replace) -> Result<void> {
    return guarded([&] { insertPriceRow(price, replace); });
}

auto ClaudeUsageDatabase::deletePrice(const std::string& model, Date effectiveFrom) -> Result<void> {
    return guarded([&] {
        db->cached("DELETE FROM prices WHERE model = ? AND effective_from = ?").bindAll(model, effectiveFrom).run();
    });
}

auto ClaudeUsageDatabase::savePrice(const ClaudePrice& price, const std::optional<ClaudePrice>& replacing)
    -> Result<void> {
    return guarded([&] {
        SqliteTransaction transaction(*db);
        if (replacing && (replacing->model != price.model || replacing->effectiveFrom != price.effectiveFrom)) {
            db->cached("DELETE FROM prices WHERE model = ? AND effective_from = ?")
                .bindAll(replacing->model, replacing->effectiveFrom)
                .run();
        }
        insertPriceRow(price, true);
        transaction.commit();
    });
}

auto ClaudeUsageDatabase::replacePrices(const std::vector<ClaudePrice>& rows) -> Result<void> {
    return guarded([&] {
        SqliteTransaction transaction(*db);
        db->execute("DELETE FROM prices");
        for (const auto& price : rows)
            insertPriceRow(price, true);
        transaction.commit();
    });
}

} // namespace harbex
