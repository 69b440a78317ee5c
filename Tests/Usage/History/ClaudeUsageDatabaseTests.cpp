/*
 * Checks the history database itself: how it is created, reopened, upgraded, refused and set
 * aside, how transactions and batches behave, and how requests, file positions and prices are
 * stored. Most tests write through one `database` and look at the file again through a second
 * connection, so that what was committed is told apart from what the first connection merely sees.
 * Several close the database, change the file with plain SQL to look like an older or foreign one,
 * and open it again. A file layer that counts syncs and log reads makes the cost of creating and
 * filling a history testable.
 */
#include "ClaudeUsageDatabaseTests.h"

#include "Foundation/Date.h"
#include "Support/WaitUntil.h"
#include "Usage/History/ClaudePricing.h"
#include "Usage/History/Support/CountingSqliteFiles.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

using namespace harbex;

// MARK: Connection and schema

TEST_F(UsageDatabaseTest, CreatesFoldersSchemaAndSeededPrices) {
    ASSERT_TRUE(database);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(database->url(), path);
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "10");
    // Indexes that SQLite makes by itself for a primary key or a unique constraint have no SQL
    // text, so the condition leaves only those created by a statement.
    EXPECT_EQ(rawQuery(path, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                             "AND sql IS NOT NULL ORDER BY name)"),
              "codex_requests_time,limit_samples_identity,requests_identity,requests_time");
    // WAL mode is stored in the file, so another connection finds it without having set it.
    EXPECT_EQ(rawQuery(path, "PRAGMA journal_mode"), "wal");

    auto prices = database->prices();
    ASSERT_TRUE(prices);
    EXPECT_EQ(prices->size(), ClaudePricing::defaults().size());
    // The stamp records which set of built-in prices was seeded. While it matches, opening adds no
    // prices, which is what keeps deleted ones deleted.
    EXPECT_EQ(rawQuery(path, "SELECT value FROM meta WHERE key = 'default_prices'"), "2026-10-01");
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM meta"), "1");
    EXPECT_EQ(*database->requestCount(), 0);
    EXPECT_EQ(*database->integrityCheck(), "ok");
}

TEST_F(UsageDatabaseTest, ReopeningKeepsRowsAndDeletedPricesStayDeleted) {
    ASSERT_TRUE(database->insert({request("m1", "r1", 1000)}, std::nullopt, Date(1000)));
    const auto first = ClaudePricing::defaults().front();
    ASSERT_TRUE(database->deletePrice(first.model, first.effectiveFrom));
    // Closes the connection before the file is opened again, so what is read next comes from the
    // file and not from state held in memory.
    database.reset();

    auto reopened = openDatabase(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*reopened->requestCount(), 1);
    EXPECT_EQ(reopened->prices()->size(), ClaudePricing::defaults().size() - 1);

    // A different stamp brings back the missing built-in rows, and only those.
    reopened.reset();
    // The old stamp makes the next opening seed again. The rate of 99 stands for a price the user
    // has edited: the seed has to add the deleted row without overwriting this one.
    rawExecute(path, "UPDATE meta SET value = '2025-01-01' WHERE key = 'default_prices';"
                     "UPDATE prices SET input_rate = 99 WHERE model = 'claude-opus-5'");
    reopened = openDatabase(path);
    auto prices = reopened->prices();
    ASSERT_EQ(prices->size(), ClaudePricing::defaults().size());
    EXPECT_EQ(rawQuery(path, "SELECT input_rate FROM prices WHERE model = 'claude-opus-5'"), "99.0");
    EXPECT_EQ(rawQuery(path, "SELECT value FROM meta WHERE key = 'default_prices'"), "2026-10-01");
}

TEST_F(UsageDatabaseTest, OpeningAnOlderFileAddsTheMissingTables) {
    database.reset();
    // Dropping four tables makes the file look older than they are. The window inserted with it
    // shows that a table which was already there keeps its rows.
    rawExecute(path, "DROP TABLE plan_samples; DROP TABLE codex_requests; DROP TABLE codex_files; "
                     "DROP TABLE source_status;"
                     "INSERT INTO windows VALUES ('weekly', 600, 0, 12, 1, 2)");
    auto reopened = openDatabase(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "10");
    EXPECT_EQ(reopened->windows("weekly")->size(), 1u);
    EXPECT_EQ(*reopened->codexRequestCount(), 0);
}

TEST_F(UsageDatabaseTest, OpenFailuresAreReported) {
    // The folder cannot be made: a file stands where it should be.
    const std::string blocker = home.path + "/blocker";
    // This makes a regular file at the path, so a folder of the same name cannot be created.
    rawExecute(blocker, "CREATE TABLE t (x)");
    auto underFile = Database::open(blocker + "/AI Usage.sqlite");
    ASSERT_FALSE(underFile);
    EXPECT_EQ(underFile.error().kind, Database::Failure::Kind::fileSystem);

    // A folder where the file should be.
    std::filesystem::create_directories(home.path + "/folder.sqlite");
    auto folder = Database::open(home.path + "/folder.sqlite");
    ASSERT_FALSE(folder);
    // The kinds tell the two cases apart: fileSystem when the folder cannot be made, open when
    // SQLite cannot open what is at the path.
    EXPECT_EQ(folder.error().kind, Database::Failure::Kind::open);
    EXPECT_FALSE(folder.error().message.empty());
}

// What no history of ours holds is refused before anything is written: a
// trigger planted there would run with every insert of ours (copy rows out,
// delete them), and the seed of the prices is an insert.
TEST_F(UsageDatabaseTest, AHistoryHoldingObjectsWeNeverMakeIsRefusedUntouched) {
    // Two requests give the planted trigger something to delete, so a count of 2 afterwards shows
    // that it never ran.
    ASSERT_TRUE(database->insert({request("m1", "r1", 1000), request("m2", "r2", 2000)}, std::nullopt, Date(1000)));
    database.reset();
    // Each case plants one object with `plant` and takes it out again with `drop`.
    struct Case {
        const char* name;
        std::string plant;
        std::string named; // how the refusal names it
        std::string drop;
    } cases[] = {
        {"a trigger on the seed's insert", "CREATE TRIGGER wipe AFTER INSERT ON prices BEGIN DELETE FROM requests; END",
         "trigger “wipe”", "DROP TRIGGER wipe"},
        {"a view", "CREATE VIEW peek AS SELECT * FROM requests", "view “peek”", "DROP VIEW peek"},
        {"a virtual table", "CREATE VIRTUAL TABLE search USING fts5(body)", "table “search”", "DROP TABLE search"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed runs again when its stamp is gone.
        rawExecute(path, c.plant + "; DELETE FROM meta WHERE key = 'default_prices';");
        auto opened = Database::open(path);
        ASSERT_FALSE(opened) << "opened with a planted object";
        EXPECT_EQ(opened.error().kind, Database::Failure::Kind::foreignSchema);
        // An unusable history is one whose content is the problem; both a foreign object and a
        // damaged file count as that.
        EXPECT_TRUE(opened.error().isUnusableHistory());
        EXPECT_NE(opened.error().message.find(c.named), std::string::npos) << opened.error().message;
        EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM requests"), "2");
        // The stamp was deleted together with the planting, so its absence shows that the refusal
        // came before the seed of the prices.
        EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM meta WHERE key = 'default_prices'"), "0") << "nothing written";
        // Without this the next case would still find the object of this one. The opening that
        // follows also writes the stamp again.
        rawExecute(path, c.drop);
        EXPECT_TRUE(Database::open(path)) << "opens again once the object is gone";
    }

    // A file that is no database is damaged, not a failure of the moment.
    const std::string garbage = home.file("garbage.sqlite", std::string(8192, 'x'));
    auto damaged = Database::open(garbage);
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, Database::Failure::Kind::damaged);
    EXPECT_TRUE(damaged.error().isUnusableHistory());
}

TEST_F(UsageDatabaseTest, ASetAsideHistoryTakesItsJournalsAlong) {
    ASSERT_TRUE(database->insert({request("m1", "r1", 1000)}, std::nullopt, Date(1000)));
    // The connection must be closed first, so that the journals placed below are not those of a
    // live database.
    database.reset();
    // Journals a crash left: under the old name they would join the next history.
    const std::string folder = "Library/Application Support/Harbex/";
    home.file(folder + "AI Usage.sqlite-wal", "log");
    home.file(folder + "AI Usage.sqlite-shm", "index");
    // Taken: the next free name is numbered on.
    home.file(folder + "AI Usage.sqlite.set-aside-5000", "earlier");
    // The fraction is cut off and not rounded, so 5000.7 gives the suffix 5000. That name is
    // taken, and the next one tried ends in -2.
    auto aside = Database::setAside(path, Date(5000.7));
    ASSERT_TRUE(aside) << aside.error().message;
    EXPECT_EQ(*aside, path + ".set-aside-5000-2");
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(path + suffix)) << suffix;
    // The log must arrive under the new name with its content, since it may hold commits that
    // never reached the main file.
    std::ifstream log(*aside + "-wal");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "log");
    EXPECT_TRUE(std::filesystem::exists(*aside + "-shm"));
    auto fresh = Database::open(path);
    ASSERT_TRUE(fresh);
    // A failure would read as -1 here and so cannot be mistaken for an empty history.
    EXPECT_EQ((*fresh)->requestCount().valueOr(-1), 0);
}

TEST_F(UsageDatabaseTest, TransactionRollsBackWhenTheBodyFails) {
    // The return type is spelled out because the two returns differ: one gives a Result, the other
    // a Failure that converts to it.
    auto outcome = database->transaction([&]() -> Database::Result<void> {
        auto inserted = database->insert({request("m1", "r1", 1000)}, std::nullopt, Date(1000));
        if (!inserted)
            return inserted;
        return Database::Failure::sql("stop");
    });
    ASSERT_FALSE(outcome);
    // The error of the body comes back unchanged, and the insert that had succeeded before it is
    // undone.
    EXPECT_EQ(outcome.error(), Database::Failure::sql("stop"));
    EXPECT_EQ(*database->requestCount(), 0);

    // A second transaction can begin, so the failed one was really closed and not left open.
    ASSERT_TRUE(database->transaction([&] { return database->setFileState("/a", {1, 2, 3}, Date(5)); }));
    EXPECT_TRUE(database->fileState("/a")->has_value());
}

// A batch is one transaction for another connection: it sees nothing before
// the commit. Inside it, a transaction that fails undoes only its own writes.
TEST_F(UsageDatabaseTest, ATransactionInABatchUndoesOnlyItselfAndTheBatchCommitsTheRest) {
    ASSERT_TRUE(database->beginBatch());
    EXPECT_TRUE(database->batchOpen());
    ASSERT_TRUE(
        database->transaction([&] { return database->insert({request("kept", "r", 1000)}, std::nullopt, Date(1)); }));
    // Two successful writes to different tables come before the failure, so both have to be undone
    // while "kept" from the earlier transaction stays.
    const auto failed = database->transaction([&]() -> Database::Result<void> {
        if (auto inserted = database->insert({request("undone", "r", 1000)}, std::nullopt, Date(1)); !inserted)
            return inserted;
        if (auto stored = database->setFileState("/undone", {1, 2, 3}, Date(1)); !stored)
            return stored;
        return Database::Failure::sql("refused");
    });
    EXPECT_EQ(failed.error(), Database::Failure::sql("refused"));
    ASSERT_TRUE(database->transaction([&] { return database->setFileState("/kept", {1, 2, 3}, Date(1)); }));
    EXPECT_EQ(*database->requestCount(), 1) << "the batch's own connection sees what it kept";
    // The inner transactions that succeeded are not commits of their own; their rows become
    // visible to others only with the batch.
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM requests"), "0") << "another sees nothing before the commit";

    ASSERT_TRUE(database->commitBatch());
    EXPECT_FALSE(database->batchOpen());
    EXPECT_EQ(rawQuery(path, "SELECT group_concat(message_id) FROM requests"), "kept");
    EXPECT_EQ(rawQuery(path, "SELECT group_concat(path) FROM ingested_files"), "/kept");
    EXPECT_EQ(rawQuery(path, "PRAGMA cache_size"), "-2000");

    ASSERT_TRUE(database->beginBatch());
    ASSERT_TRUE(
        database->transaction([&] { return database->insert({request("dropped", "r", 1)}, std::nullopt, Date(1)); }));
    // Rolling back the batch also takes away an inner transaction that had succeeded: "dropped" is
    // gone and the one committed row remains.
    database->rollbackBatch();
    EXPECT_FALSE(database->batchOpen());
    EXPECT_EQ(*database->requestCount(), 1);
}

// A new history's schema and seeded prices guard nothing yet: making it waits
// for no disk sync. What is written after it is as safe as in any history:
// the first checkpoint syncs the log before it copies a page into the file,
// and the file after.
TEST_F(UsageDatabaseTest, ANewHistoryIsMadeWithoutADiskSyncAndItsFirstCheckpointSyncs) {
    // Must exist before the database is opened, or the syncs made while creating it would be
    // missed. Being declared first, it is also destroyed after the connections that use it.
    harbex::testing::CountingSqliteFiles files;
    const std::string location = home.path + "/new/AI Usage.sqlite";
    auto made = openDatabase(location);
    ASSERT_TRUE(made);
    EXPECT_EQ(files.counts().syncs, 0);
    ASSERT_TRUE(made->insert({request("m1", "r1", 1000)}, std::string("/a.jsonl"), Date(1000)));
    EXPECT_EQ(files.counts().syncs, 0) << "a commit into the log waits for no disk";
    // A checkpoint in TRUNCATE mode copies the whole log into the database file and then empties
    // the log, so the syncs can be counted at a known point.
    ASSERT_TRUE(made->execute("PRAGMA wal_checkpoint(TRUNCATE)"));
    EXPECT_GE(files.counts().syncs, 2) << "the log before the copy, the file after it";
    // Closing the last connection can run a checkpoint too, so the counter is reset only after
    // this.
    made.reset();

    // An existing history opens as before: its checkpoints sync too.
    files.reset();
    auto reopened = openDatabase(location);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*reopened->requestCount(), 1);
    ASSERT_TRUE(reopened->insert({request("m2", "r2", 2000)}, std::string("/a.jsonl"), Date(2000)));
    ASSERT_TRUE(reopened->execute("PRAGMA wal_checkpoint(TRUNCATE)"));
    EXPECT_GE(files.counts().syncs, 2);
    EXPECT_EQ(*reopened->integrityCheck(), "ok");
}

// The first fill builds the requests' indexes as its batch commits, by reading
// the whole table: a table larger than a few megabytes is still in the cache
// then, not read back from the log it went to while the batch was written.
TEST_F(UsageDatabaseTest, AFirstFillBuildsItsIndexesWithoutReadingTheTableBackFromTheLog) {
    harbex::testing::CountingSqliteFiles files;
    const std::string location = home.path + "/fill/AI Usage.sqlite";
    auto filled = openDatabase(location);
    ASSERT_TRUE(filled);
    ASSERT_TRUE(filled->beginBatch());
    const auto began = filled->beginFirstFill();
    // Two things are checked: that the call succeeded, and that it answered yes, the table being
    // ready for a first fill. It is called inside the open batch, whose commit later builds the
    // indexes.
    ASSERT_TRUE(began && *began);
    constexpr int rows = 20000; // of about 400 bytes: 8 MB of table
    const std::string project(300, 'p');
    for (int at = 0; at < rows; at += 500) {
        std::vector<ClaudeRequest> chunk;
        for (int row = at; row < at + 500; ++row) {
            // 7919 and 20000 have no common factor, so the ids run through all the numbers from 0
            // to 19999 once, but in scattered order: 0, 7919, 15838, 3757 and so on. The times
            // start at 1000 and rise with the row.
            chunk.push_back(request("message-" + std::to_string(row * 7919 % rows), "r", 1000 + row));
            chunk.back().project = project;
        }
        ASSERT_TRUE(filled->transaction([&] { return filled->insert(chunk, std::string("/a.jsonl"), Date(1)); }));
    }
    // A chunk undone in the middle of the fill leaves neither rows nor index entries.
    const auto undone = filled->transaction([&]() -> Database::Result<void> {
        // The time 500 lies before those of all the other rows, so whatever is left of this
        // request can be found by its time below.
        if (auto inserted = filled->insert({request("undone", "r", 500)}, std::nullopt, Date(1)); !inserted)
            return inserted;
        return Database::Failure::sql("refused");
    });
    EXPECT_FALSE(undone);
    // Reset just before the commit, so that the reads counted are those of building the indexes
    // and not those of writing the rows.
    files.reset();
    ASSERT_TRUE(filled->commitBatch());
    EXPECT_EQ(files.counts().logReads, 0);
    EXPECT_EQ(*filled->requestCount(), rows);
    EXPECT_EQ(rawQuery(location, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE type = "
                                 "'index' AND tbl_name = 'requests' ORDER BY name)"),
              "requests_identity,requests_time");
    // The integrity check also compares each index with its table, so a missing or surplus entry
    // would be reported.
    EXPECT_EQ(rawQuery(location, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(rawQuery(location, "SELECT count(*) FROM requests WHERE timestamp < 1000"), "0");
    // INDEXED BY forces the query through the index. An entry left behind by the undone request
    // would give 500.0, even if its row were gone from the table.
    EXPECT_EQ(rawQuery(location, "SELECT min(timestamp) FROM requests INDEXED BY requests_time"), "1000.0");
}

TEST_F(UsageDatabaseTest, ExecuteReportsSqliteMessage) {
    auto outcome = database->execute("SELECT * FROM nowhere");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, Database::Failure::Kind::sql);
    EXPECT_NE(outcome.error().message.find("no such table"), std::string::npos);
    EXPECT_TRUE(database->reindex());
}

TEST_F(UsageDatabaseTest, CheckWritableLeavesNothingAndFailsWhenLocked) {
    ASSERT_TRUE(database->checkWritable());
    // The check proves that writing works by trying it, and its trial row must not remain.
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM meta WHERE key = 'write_check'"), "0");

    auto other = openDatabase(path);
    // With no time-out the second connection fails at once and does not wait for the lock that the
    // first takes next.
    ASSERT_TRUE(other->execute("PRAGMA busy_timeout = 0"));
    ASSERT_TRUE(database->execute("BEGIN IMMEDIATE"));
    auto blocked = other->checkWritable();
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, Database::Failure::Kind::sql);
    EXPECT_NE(blocked.error().message.find("locked"), std::string::npos);
    ASSERT_TRUE(database->execute("ROLLBACK"));
    EXPECT_TRUE(other->checkWritable());
}

// Two connections on one file: WAL lets the second read while the first
// holds the write lock, and the busy time-out makes a writer wait for it.
TEST_F(UsageDatabaseTest, SecondConnectionReadsDuringAWriteAndItsWriterWaits) {
    auto other = openDatabase(path);
    ASSERT_TRUE(database->insert({request("m0", "r0", 500)}, std::nullopt, Date(1)));
    ASSERT_TRUE(database->execute("BEGIN IMMEDIATE"));
    // This insert stays uncommitted until the COMMIT below, so the other connection counts only
    // "m0".
    ASSERT_TRUE(database->insert({request("m1", "r1", 1000)}, std::nullopt, Date(1)));
    EXPECT_EQ(*other->requestCount(), 1); // reads the last committed state

    std::atomic<bool> started = false;
    // Starts out as a failure, so the expectation at the end cannot pass unless the thread has
    // stored a success.
    Database::Result<void> waited = Database::Failure::sql("not run");
    std::thread writer([&] {
        started = true;
        waited = other->insert({request("m2", "r2", 2000)}, std::nullopt, Date(2));
    });
    // Without this wait the lock might be released before the thread has even begun, and nothing
    // would be tested.
    EXPECT_TRUE(harbex::testing::waitUntil([&] { return started.load(); }));
    // Keep the lock a little longer than the writer needs to get blocked.
    for (int index = 0; index < 2000; ++index)
        ASSERT_TRUE(database->setFileState("/f" + std::to_string(index), {1, 1, 1}, Date(1)));
    ASSERT_TRUE(database->execute("COMMIT"));
    // The thread writes `waited` without a lock, so it may be read only after the join.
    writer.join();
    EXPECT_TRUE(waited) << (waited ? "" : waited.error().message);
    EXPECT_EQ(*database->requestCount(), 3);
}

// MARK: Requests and file positions

TEST_F(UsageDatabaseTest, UpsertKeepsLargestCountsAndFirstTimestamp) {
    ASSERT_TRUE(database->insert({request("m1", "r1", 1000, 10)}, std::string("/t/a.jsonl"), Date(5000)));
    auto grown = request("m1", "r1", 1500, 40);
    grown.inputTokens = 50; // lower than stored: stays 100
    grown.model = "other";
    ASSERT_TRUE(database->insert({grown}, std::string("/t/b.jsonl"), Date(6000)));
    // An earlier time and a smaller output change nothing: the time kept is that of the first
    // insert, 1000, and not the earliest one seen.
    ASSERT_TRUE(database->insert({request("m1", "r1", 900, 5)}, std::nullopt, Date(7000)));
    // The message id alone does not identify a request; with another request id it is a second
    // row.
    ASSERT_TRUE(database->insert({request("m1", "r2", 1000)}, std::nullopt, Date(7000)));

    auto all = database->requests(Date(0), Date(1e9));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    // Both rows have the time 1000, so their order is not relied on and the row is picked by its
    // request id.
    const auto& kept = all->front().requestID == "r1" ? all->front() : all->back();
    EXPECT_EQ(kept.timestamp, Date(1000));
    EXPECT_EQ(kept.outputTokens, 40);
    EXPECT_EQ(kept.inputTokens, 100);
    EXPECT_EQ(kept.model, "claude-sonnet-4-5");
    // The file and the creation time also stay those of the first insert, although later calls
    // gave others.
    EXPECT_EQ(rawQuery(path, "SELECT source_file || ' ' || created_at FROM requests WHERE request_id = 'r1'"),
              "/t/a.jsonl 5000.0");
    EXPECT_TRUE(database->insert({}, std::nullopt, Date(1)));
}

// Requests go in several to a statement; what is stored must not depend on
// where a repeat of a message falls, within one statement or across two.
TEST_F(UsageDatabaseTest, ManyRequestsInOneCallAreStoredAsOneByOne) {
    std::vector<ClaudeRequest> requests;
    for (int i = 0; i < 150; ++i) {
        // Every fifth is a repeat of an earlier one, near or up to 70 places back.
        int repeated = i % 5 == 4 ? i - 1 - (i * 7) % std::min(i, 70) : i;
        // A target that is itself a repeat moves back by one, so a repeat refers to a first
        // occurrence. For i = 4 the target is 3, right before it; for i = 79 it is 78 - 63 = 15,
        // which is 64 places back.
        if (repeated % 5 == 4)
            --repeated;
        // The ids depend on `repeated`, so a repeat has the identity of its target, with an empty
        // request id for every third. The time and the counts depend on `i`, so a repeat may bring
        // larger or smaller counts than the row it meets.
        auto made = request("m" + std::to_string(repeated), repeated % 3 ? "r" : "", 1000 + i, 10 + (i * 37) % 90);
        made.inputTokens = (i * 53) % 200;
        made.session = i % 4 ? std::optional<std::string>("s" + std::to_string(i)) : std::nullopt;
        requests.push_back(made);
    }
    const std::string onePath = home.path + "/one-by-one.sqlite";
    auto oneByOne = openDatabase(onePath);
    // One call for each record gives the reference against which the single large call is
    // compared.
    for (const auto& made : requests)
        ASSERT_TRUE(oneByOne->insert({made}, std::string("/t/a.jsonl"), Date(5)));
    ASSERT_TRUE(database->insert(requests, std::string("/t/a.jsonl"), Date(5)));

    // quote() writes NULL and an empty text differently, so a missing session cannot pass for an
    // empty one. Ordering by id compares the order in which the rows were stored as well.
    const std::string rows = "SELECT group_concat(line, char(10)) FROM (SELECT quote(message_id) || ' ' || "
                             "quote(request_id) || ' ' || timestamp || ' ' || input_tokens || ' ' || output_tokens || "
                             "' ' || quote(session) || ' ' || quote(source_file) AS line FROM requests ORDER BY id)";
    const auto expected = rawQuery(onePath, rows);
    // 150 records less 30 repeats leave 120 rows, and 120 lines joined by line breaks contain 119
    // of them.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 119) << "150 records, 30 of them repeats";
    EXPECT_EQ(rawQuery(path, rows), expected);
}

TEST_F(UsageDatabaseTest, RequestsInRangeAndLatestDate) {
    EXPECT_EQ(*database->latestRequestDate(), std::nullopt);
    // An empty request id and a missing session and project must come back exactly like that,
    // which the comparison with the last row checks.
    auto unnamed = request("m3", "", 3000);
    unnamed.session.reset();
    unnamed.project.reset();
    ASSERT_TRUE(database->insert({request("m2", "r", 2000), request("m1", "r", 1000), unnamed}, std::nullopt, Date(1)));

    // The requests were inserted as 2000, 1000, 3000 and come back ordered by time.
    auto range = database->requests(Date(1000), Date(3000));
    ASSERT_EQ(range->size(), 2u);
    EXPECT_EQ((*range)[0].messageID, "m1"); // at `from`: included
    EXPECT_EQ((*range)[1].messageID, "m2"); // at `to`: excluded
    EXPECT_EQ((*range)[0], request("m1", "r", 1000));

    // The largest double has to work as an end, for callers that want everything from a start
    // onwards.
    auto everything = database->requests(Date(0), Date(std::numeric_limits<double>::max()));
    ASSERT_EQ(everything->size(), 3u);
    EXPECT_EQ(everything->back(), unnamed);
    EXPECT_EQ(*database->latestRequestDate(), Date(3000));
    EXPECT_EQ(*database->requestCount(), 3);
}

TEST_F(UsageDatabaseTest, UsageByDayFollowsTheLocalCalendar) {
    harbex::testing::ScopedEnvironment zone("TZ", "EST5"); // UTC−5 all year

    // 23:30 at UTC-5 is already 04:30 on 15 March in UTC. Grouping by UTC would therefore put the
    // evening and the next morning on the same day.
    const double lateEvening = parseISO8601("2026-03-14T23:30:00-05:00")->secondsSince1970;
    const double nextMorning = parseISO8601("2026-03-15T08:00:00-05:00")->secondsSince1970;
    auto haiku = request("m3", "r", nextMorning);
    haiku.model = "claude-haiku-4-5";
    ASSERT_TRUE(database->insert({request("m1", "r", lateEvening), request("m2", "r", lateEvening - 3600, 5), haiku,
                                  request("old", "r", lateEvening - 86400 * 3)},
                                 std::nullopt, Date(1)));
    // The range starts one day before the evening, which leaves out the request that is three days
    // older.
    auto days = database->claudeUsageByDay(Date(lateEvening - 86400));
    ASSERT_TRUE(days);
    ASSERT_EQ(days->size(), 2u);
    auto sonnet = std::find_if(days->begin(), days->end(), [](const auto& day) { return day.day == "2026-03-14"; });
    ASSERT_NE(sonnet, days->end());
    // The group adds up "m1" and "m2": the output is 10 from the helper's default plus the 5
    // given, and the other counts are twice those of one request.
    Database::ModelDayUsage expected("2026-03-14", "claude-sonnet-4-5");
    expected.input = 200;
    expected.output = 15;
    expected.cacheWrite = 100;
    expected.cacheWrite1h = 40;
    expected.cacheRead = 2000;
    expected.requests = 2;
    EXPECT_EQ(*sonnet, expected);
}

TEST_F(UsageDatabaseTest, FileStateRoundTripsIncludingLargeInodesAndFingerprints) {
    EXPECT_EQ(*database->fileState("/t/a.jsonl"), std::nullopt);
    // The inode and the fingerprint both have their highest bit set, so they do not fit into
    // SQLite's signed 64-bit integers as positive numbers. They must still come back bit for bit.
    const Database::FileState state{4096, 0xF000'0000'0000'0001ull, 8192, 0xFEDC'BA98'7654'3210ull};
    ASSERT_TRUE(database->setFileState("/t/a.jsonl", state, Date(10)));
    EXPECT_EQ(*database->fileState("/t/a.jsonl"), state);
    EXPECT_EQ(database->fileStates()->at("/t/a.jsonl"), state);
    const Database::FileState zero{0, 7, 0, 0};
    ASSERT_TRUE(database->setFileState("/t/a.jsonl", zero, Date(11)));
    EXPECT_EQ(*database->fileState("/t/a.jsonl"), zero);
    // A fingerprint of 0 is one; only NULL is none.
    ASSERT_TRUE(database->setFileState("/t/a.jsonl", {0, 7, 0, std::nullopt}, Date(12)));
    EXPECT_EQ(database->fileState("/t/a.jsonl")->value().fingerprint, std::nullopt);
}

// A file of a version that kept no fingerprints gains the column, its rows
// read as having none, and a version without the column still reads and
// writes the file.
TEST_F(UsageDatabaseTest, OpeningAFileWithoutFingerprintsAddsTheColumnAndKeepsItsRows) {
    database.reset();
    // Builds the table without the fingerprint column and with one row in it: offset 40, inode 7
    // and size 50.
    rawExecute(path, "DROP TABLE ingested_files;"
                     "CREATE TABLE ingested_files (path TEXT PRIMARY KEY, offset INTEGER NOT NULL, "
                     "inode INTEGER NOT NULL, size INTEGER NOT NULL, updated_at REAL NOT NULL);"
                     "INSERT INTO ingested_files VALUES ('/t/old.jsonl', 40, 7, 50, 1)");
    auto reopened = openDatabase(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*reopened->fileState("/t/old.jsonl"), (Database::FileState{40, 7, 50, std::nullopt}));
    const Database::FileState state{60, 7, 60, 42};
    ASSERT_TRUE(reopened->setFileState("/t/old.jsonl", state, Date(2)));
    EXPECT_EQ(*reopened->fileState("/t/old.jsonl"), state);

    // Opened again: the column is there once.
    auto again = openDatabase(path);
    ASSERT_TRUE(again);
    // Opening must look for the column before adding it, because SQLite refuses to add a column of
    // a name that exists.
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM pragma_table_info('ingested_files') WHERE name = 'fingerprint'"),
              "1");
    EXPECT_EQ(*again->fileState("/t/old.jsonl"), state);

    // What an earlier version writes leaves the fingerprint unknown.
    rawExecute(path, "INSERT OR REPLACE INTO ingested_files (path, offset, inode, size, updated_at) "
                     "VALUES ('/t/old.jsonl', 80, 7, 80, 3)");
    // INSERT OR REPLACE removes the old row and writes a new one, so the column that is not named
    // becomes NULL and the earlier 42 does not survive beside the new offset.
    EXPECT_EQ(*again->fileState("/t/old.jsonl"), (Database::FileState{80, 7, 80, std::nullopt}));
}

// MARK: Prices

TEST_F(UsageDatabaseTest, PriceInsertReplaceDeleteAndOrder) {
    // Clears the built-in prices first, so that the tests of order and count below see only their
    // own rows.
    ASSERT_TRUE(database->replacePrices({}));
    EXPECT_TRUE(database->prices()->empty());

    const ClaudePrice old{"claude-sonnet-4-6", Date(100), 3, 15, 3.75, 6, 0.3};
    ASSERT_TRUE(database->insertPrice(old, false));
    auto cheaper = old;
    cheaper.input = 1;
    // The flag decides what happens when the model and date already exist: false keeps the stored
    // price, so the input rate stays 3, and true replaces it with 1.
    ASSERT_TRUE(database->insertPrice(cheaper, false));
    EXPECT_EQ(database->prices()->front().input, 3);
    ASSERT_TRUE(database->insertPrice(cheaper, true));
    EXPECT_EQ(database->prices()->front().input, 1);

    const ClaudePrice later{"claude-sonnet-4-5", Date(200), 3, 15, 3.75, 6, 0.3};
    const ClaudePrice earlier{"claude-sonnet-4-5", Date(50), 2, 10, 2.5, 4, 0.2};
    ASSERT_TRUE(database->insertPrice(later, false));
    ASSERT_TRUE(database->insertPrice(earlier, false));
    // The order is by model and then by date: both rows of 4-5 come first, 50 before 200, although
    // the row of 4-6 dates from 100 and was inserted earlier.
    EXPECT_EQ(*database->prices(), (std::vector<ClaudePrice>{earlier, later, cheaper}));

    ASSERT_TRUE(database->deletePrice("claude-sonnet-4-5", Date(200.0000001)));
    // The date must match exactly, and a deletion that finds no row is a success all the same.
    EXPECT_EQ(database->prices()->size(), 3u);
    ASSERT_TRUE(database->deletePrice("claude-sonnet-4-5", Date(200)));
    EXPECT_EQ(*database->prices(), (std::vector<ClaudePrice>{earlier, cheaper}));
}

TEST_F(UsageDatabaseTest, ReplacePricesKeepsTheLaterDuplicateAndSurvivesReopening) {
    const ClaudePrice first{"claude-x", Date(1), 1, 1, 1, 1, 1};
    const ClaudePrice second{"claude-x", Date(1), 2, 2, 2, 2, 2};
    // Both entries have the same model and date, so only one row can remain, and the later one in
    // the list wins.
    ASSERT_TRUE(database->replacePrices({first, second}));
    EXPECT_EQ(*database->prices(), std::vector<ClaudePrice>{second});

    ASSERT_TRUE(database->replacePrices({}));
    database.reset();
    auto reopened = openDatabase(path);
    // An emptied table stays empty on reopening, because the stamp still matches and the built-in
    // prices are not seeded again.
    EXPECT_TRUE(reopened->prices()->empty());
}

TEST_F(UsageDatabaseTest, FailedReplaceLeavesPricesUnchanged) {
    const auto before = *database->prices();
    auto other = openDatabase(path);
    ASSERT_TRUE(other->execute("BEGIN IMMEDIATE"));
    // With the write lock held by the other connection and no time-out, the replacement fails at
    // once. An empty list would delete everything, so the unchanged prices show that nothing was
    // removed.
    ASSERT_TRUE(database->execute("PRAGMA busy_timeout = 0"));
    EXPECT_FALSE(database->replacePrices({}));
    ASSERT_TRUE(other->execute("ROLLBACK"));
    EXPECT_EQ(*database->prices(), before);
}
