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

// What a first fill knows of the rows it wrote: by identity (message ID, a
// zero byte, request ID), the row and its counts. The identities lie end to
// end in one string and are found through a table of their hashes, open
// addressing, so that tens of thousands of them cost a few allocations to
// keep and to free rather than two each. What the open savepoint added or
// changed is noted, so that one rolled back leaves no identity of a row that
// is gone, nor counts that were not kept.
struct ClaudeUsageDatabase::FirstFill {
    using Counts = std::array<std::int64_t, 5>; // input, output, cache write, one-hour cache write, cache read
    struct Row {
        std::int64_t id = 0; // 0 until its insert has run
        Counts counts{};
        std::size_t identityAt = 0; // in `identities`
        std::size_t identitySize = 0;
        std::size_t hash = 0;
    };
    struct Change {
        std::size_t row; // in `rows`: the last one when it was added, or
        bool added;      // one whose counts grew, and
        Counts before;   // what they were
    };
    static constexpr std::size_t empty = SIZE_MAX;

    std::string identities;
    std::vector<Row> rows;
    std::vector<std::size_t> slots = std::vector<std::size_t>(1024, empty); // indexes into `rows`, a power of two
    std::vector<Change> changes;

    std::string_view identityOf(const Row& row) const { return {identities.data() + row.identityAt, row.identitySize}; }

    // The row of `identity`, added with `counts` when there was none; and whether it was added.
    std::pair<std::size_t, bool> find(std::string_view identity, const Counts& counts) {
        const std::size_t hash = std::hash<std::string_view>{}(identity);
        std::size_t slot = hash & (slots.size() - 1);
        for (; slots[slot] != empty; slot = (slot + 1) & (slots.size() - 1)) {
            const Row& row = rows[slots[slot]];
            if (row.hash == hash && identityOf(row) == identity)
                return {slots[slot], false};
        }
        rows.push_back({0, counts, identities.size(), identity.size(), hash});
        identities.append(identity);
        slots[slot] = rows.size() - 1;
        changes.push_back({rows.size() - 1, true, {}});
        if (2 * rows.size() > slots.size())
            rehash(2 * slots.size());
        return {rows.size() - 1, true};
    }

    void rehash(std::size_t size) {
        slots.assign(size, empty);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            std::size_t slot = rows[index].hash & (size - 1);
            while (slots[slot] != empty)
                slot = (slot + 1) & (size - 1);
            slots[slot] = index;
        }
    }

    void release() { changes.clear(); }
    // Undoes the changes noted since the first `kept` of them.
    void rollBack(std::size_t kept = 0) {
        bool removed = false;
        for (auto change = changes.rbegin(); change != changes.rend() - static_cast<std::ptrdiff_t>(kept); ++change) {
            if (!change->added) {
                rows[change->row].counts = change->before;
                continue;
            }
            // Added rows are the last ones, the latest last.
            identities.resize(rows[change->row].identityAt);
            rows.resize(change->row);
            removed = true;
        }
        changes.resize(kept);
        if (removed)
            rehash(slots.size());
    }
};

ClaudeUsageDatabase::ClaudeUsageDatabase(std::string url, std::unique_ptr<SqliteConnection> connection)
    : url_(std::move(url)), db(std::move(connection)) {}

ClaudeUsageDatabase::~ClaudeUsageDatabase() = default;

namespace {

std::string joinedNames(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

} // namespace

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
    // Before anything is written: a planted trigger would run with our writes.
    auto foreign = guarded([&] { return database->foreignObjects(); });
    for (int attempt = 0; !foreign && attempt < 30; ++attempt) {
        const int code = sqlite3_errcode(handle) & 0xff;
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        foreign = guarded([&] { return database->foreignObjects(); });
    }
    const auto damaged = [&](const Failure& failure) {
        const int code = sqlite3_errcode(handle) & 0xff;
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? Failure::damaged(failure.message) : failure;
    };
    if (!foreign)
        return damaged(foreign.error());
    if (!foreign->empty()) {
        const std::string list = joinedNames(*foreign);
        return Failure::foreignSchema("The usage history holds objects Harbex didn’t make (" + list +
                                      "), so it isn’t used.");
    }
    auto prepare = [&] { return guarded([&] { database->prepareFile(); }); };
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
        return damaged(migrated.error());
    return database;
}

// Puts the file in WAL with the journal's settings and brings its schema up to date.
void ClaudeUsageDatabase::prepareFile() {
    // A new, empty file is switched to WAL through a rollback journal: four waits for
    // the disk (the journal twice, its folder, the file) that guard nothing, since there
    // is nothing yet to lose, and on a busy disk most of a first start's time. Its schema
    // and seeded prices go into the new log unsynced too, which spares two more (the
    // log's header and its folder): a crash before the log is first synced loses only
    // them, and the next start makes them again. Everything after is written as
    // NORMAL writes it: the first checkpoint syncs the log, header and folder included,
    // before it copies a page into the file.
    const bool created = scalarInt("PRAGMA page_count") == 0;
    if (created)
        db->execute("PRAGMA synchronous = OFF");
    db->execute("PRAGMA journal_mode = WAL");
    if (!created)
        db->execute("PRAGMA synchronous = NORMAL");
    // Bulk ingests write much: checkpoint every 32 MB rather than every 4 MB,
    // which spares most of the disk syncs, and trim the log when it grew past twice that.
    db->execute("PRAGMA wal_autocheckpoint = 8000");
    db->execute("PRAGMA journal_size_limit = 67108864");
    // Set back however the migration ends.
    struct Durable {
        SqliteConnection& db;
        bool created;
        ~Durable() {
            if (created)
                db.executeIgnoringFailure("PRAGMA synchronous = NORMAL");
        }
    } durable{*db, created};
    migrate();
}

std::vector<std::string> ClaudeUsageDatabase::foreignObjects() {
    // Tables and indexes a later version adds are its own; triggers, views
    // and virtual tables no version makes.
    auto statement = db->prepare("SELECT type, name FROM sqlite_schema WHERE type IN ('trigger', 'view') OR "
                                 "(type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%') ORDER BY rowid");
    std::vector<std::string> objects;
    while (statement.step())
        objects.push_back(statement.text(0) + " “" + statement.text(1) + "”");
    return objects;
}

Expected<std::string> ClaudeUsageDatabase::setAside(const std::string& path, Date now) {
    const auto taken = [](const std::string& candidate) { return FileSystem::fileInfo(candidate, false).has_value(); };
    const std::string base = path + ".set-aside-" + std::to_string(static_cast<long long>(now.secondsSince1970));
    std::string aside = base;
    for (int attempt = 2; taken(aside) || taken(aside + "-wal") || taken(aside + "-shm"); ++attempt)
        aside = base + "-" + std::to_string(attempt);
    if (auto moved = FileSystem::moveItem(path, aside); !moved)
        return moved.error();
    // A journal left under the old name would be read into the next history.
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        if (!taken(path + journal))
            continue;
        if (auto moved = FileSystem::moveItem(path + journal, aside + journal); !moved)
            return moved.error();
    }
    return aside;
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
        const std::size_t changesBefore = firstFill ? firstFill->changes.size() : 0;
        ++savepointDepth;
        try {
            outcome = body();
        } catch (...) {
            --savepointDepth;
            undoSavepoint(changesBefore);
            throw;
        }
        --savepointDepth;
        if (!outcome) {
            undoSavepoint(changesBefore);
            return;
        }
        db->execute("RELEASE part");
        if (firstFill && savepointDepth == 0)
            firstFill->release();
    });
    if (!begun)
        return begun;
    return outcome;
}

void ClaudeUsageDatabase::undoSavepoint(std::size_t firstFillChanges) noexcept {
    if (firstFill)
        firstFill->rollBack(firstFillChanges);
    // Some failures end the whole transaction; then there is nothing left to undo.
    if (!batchOpen()) {
        endFirstFill();
        return;
    }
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
    auto committed = guarded([&] {
        if (firstFill) {
            // The schema creates what is missing of it: the index of
            // identities. Its sort may use a few threads of its own.
            db->execute("PRAGMA threads = 4");
            db->execute(claudeusageschema::text);
            db->execute("PRAGMA threads = 0");
        }
        db->execute("COMMIT");
    });
    if (!committed) {
        if (firstFill)
            firstFillFailed = true; // the next pass writes row by row
        rollbackBatch();
    }
    endFirstFill();
    restoreAfterBatch();
    return committed;
}

void ClaudeUsageDatabase::rollbackBatch() {
    endFirstFill();
    if (!batchOpen())
        return;
    db->executeIgnoringFailure("ROLLBACK");
    restoreAfterBatch();
}

auto ClaudeUsageDatabase::beginFirstFill() -> Result<bool> {
    if (firstFill || firstFillFailed || !batchOpen())
        return false;
    return guarded([&] {
        if (scalarInt("SELECT EXISTS (SELECT 1 FROM requests)") != 0)
            return false;
        // Only the index of identities, random keys, goes. The index of times
        // is kept up to date as rows come: each file's rows come in the order
        // of their times, so they fall on the same few pages one after the
        // other, and what that costs while the pass reads is less than the
        // third of the commit its build took after every file was read.
        db->execute("DROP INDEX IF EXISTS requests_identity");
        // The batch's cache stays as large as it is: the index is built by
        // reading the whole table as the batch commits, and a table whose
        // pages had gone to the log while the pass read was read back from it.
        firstFill = std::make_unique<FirstFill>();
        return true;
    });
}

void ClaudeUsageDatabase::endFirstFill() noexcept { firstFill.reset(); }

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

std::string insertRequestsSQL(std::size_t rows, bool folding = true) {
    std::string sql = "INSERT INTO requests (message_id, request_id, timestamp, model, input_tokens, output_tokens, "
                      "cache_write_tokens, cache_write_1h_tokens, cache_read_tokens, session, project, source_file, "
                      "created_at) VALUES ";
    for (std::size_t row = 0; row < rows; ++row)
        sql += row == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    if (!folding)
        return sql;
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
    if (firstFill)
        return guarded([&] {
            try {
                insertFirstFill(requests, sourceFile, now);
            } catch (...) {
                if (savepointDepth == 0)
                    firstFill->rollBack();
                throw;
            }
            if (savepointDepth == 0)
                firstFill->release();
        });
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
                // The requests outlive the statement's run.
                statement.bindUnchanging(first + 1, request.messageID)
                    .bindUnchanging(first + 2, request.requestID)
                    .bind(first + 3, request.timestamp)
                    .bindUnchanging(first + 4, request.model)
                    .bind(first + 5, request.inputTokens)
                    .bind(first + 6, request.outputTokens)
                    .bind(first + 7, request.cacheWriteTokens)
                    .bind(first + 8, request.cacheWrite1hTokens)
                    .bind(first + 9, request.cacheReadTokens)
                    .bindUnchanging(first + 10, request.session)
                    .bindUnchanging(first + 11, request.project)
                    .bindUnchanging(first + 12, sourceFile)
                    .bind(first + 13, now);
            }
            statement.run();
        }
    });
}

void ClaudeUsageDatabase::insertFirstFill(const std::vector<ClaudeRequest>& requests,
                                          const std::optional<std::string>& sourceFile, Date now) {
    struct Fresh {
        const ClaudeRequest* request;
        std::size_t row;
    };
    std::vector<Fresh> fresh;
    std::string identity;
    auto update = db->cached("UPDATE requests SET input_tokens = ?, output_tokens = ?, cache_write_tokens = ?, "
                             "cache_write_1h_tokens = ?, cache_read_tokens = ? WHERE id = ?");
    for (const auto& request : requests) {
        identity.assign(request.messageID);
        identity += '\0';
        identity += request.requestID;
        const FirstFill::Counts incoming{request.inputTokens, request.outputTokens, request.cacheWriteTokens,
                                         request.cacheWrite1hTokens, request.cacheReadTokens};
        const auto [index, added] = firstFill->find(identity, incoming);
        if (added) {
            fresh.push_back({&request, index});
            continue;
        }
        // Met before: the row keeps the largest of each count.
        FirstFill::Row& row = firstFill->rows[index];
        const FirstFill::Counts before = row.counts;
        bool grew = false;
        for (std::size_t i = 0; i < incoming.size(); ++i) {
            if (incoming[i] > row.counts[i]) {
                row.counts[i] = incoming[i];
                grew = true;
            }
        }
        if (!grew || row.id == 0) // a row still to be inserted takes its counts when it is
            continue;
        firstFill->changes.push_back({index, false, before});
        for (std::size_t i = 0; i < row.counts.size(); ++i)
            update.bind(static_cast<int>(i) + 1, row.counts[i]);
        update.bind(6, row.id).run();
    }

    // New rows take the next ids one after the other: nobody else writes
    // while the batch holds the write lock.
    static const std::string fullBlock = insertRequestsSQL(rowsPerInsert, false);
    for (std::size_t at = 0; at < fresh.size(); at += rowsPerInsert) {
        const std::size_t rows = std::min(rowsPerInsert, fresh.size() - at);
        auto statement = db->cached(rows == rowsPerInsert ? fullBlock : insertRequestsSQL(rows, false));
        for (std::size_t index = 0; index < rows; ++index) {
            const ClaudeRequest& request = *fresh[at + index].request;
            const auto& counts = firstFill->rows[fresh[at + index].row].counts;
            const int first = static_cast<int>(index) * columnsPerRequest;
            statement.bindUnchanging(first + 1, request.messageID)
                .bindUnchanging(first + 2, request.requestID)
                .bind(first + 3, request.timestamp)
                .bindUnchanging(first + 4, request.model)
                .bind(first + 5, counts[0])
                .bind(first + 6, counts[1])
                .bind(first + 7, counts[2])
                .bind(first + 8, counts[3])
                .bind(first + 9, counts[4])
                .bindUnchanging(first + 10, request.session)
                .bindUnchanging(first + 11, request.project)
                .bindUnchanging(first + 12, sourceFile)
                .bind(first + 13, now);
        }
        statement.run();
        const std::int64_t last = sqlite3_last_insert_rowid(db->handle());
        for (std::size_t index = 0; index < rows; ++index)
            firstFill->rows[fresh[at + index].row].id = last - static_cast<std::int64_t>(rows - 1 - index);
    }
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

auto ClaudeUsageDatabase::fileStates(const std::vector<std::string>& paths)
    -> Result<std::vector<std::optional<FileState>>> {
    return guarded([&] {
        // One read transaction: outside one, every query takes and gives back
        // the database's read lock on its own.
        const bool alone = !batchOpen();
        if (alone)
            db->execute("BEGIN");
        std::vector<std::optional<FileState>> states;
        states.reserve(paths.size());
        try {
            auto statement = db->cached("SELECT offset, inode, size, fingerprint FROM ingested_files WHERE path = ?");
            for (const auto& path : paths) {
                statement.bindAll(path);
                states.push_back(statement.step() ? std::optional<FileState>(fileStateAt(statement, 0)) : std::nullopt);
                statement.reset();
            }
        } catch (...) {
            if (alone)
                db->executeIgnoringFailure("ROLLBACK");
            throw;
        }
        if (alone)
            db->execute("COMMIT");
        return states;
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
