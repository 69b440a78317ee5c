/*
 * Checks that a history can be backed up to a file and that another history's file can be merged
 * into the open one. The fixture keeps two databases: `database`, the target, and `other`, filled
 * with a little of each kind of row. A test either merges `other` directly or merges a backup of
 * it that was altered with SQL, and compares snapshots of the contents taken before and after.
 * Single bad rows are left behind while the rest is merged, whereas a file of the wrong shape or a
 * damaged one must fail and change nothing. The last test covers the connection settings on which
 * reading a foreign file relies.
 */
#include "ClaudeUsageDatabaseTests.h"

#include <filesystem>
#include <fstream>

using namespace harbex;

namespace claudeusagedatabasemergetests {

using Database = ClaudeUsageDatabase;

// Everything that a merge may touch, to tell "unchanged" apart.
struct Contents {
    std::vector<ClaudeRequest> requests;
    std::int64_t samples = 0;
    std::vector<Database::Window> fiveHour;
    std::vector<Database::Window> weekly;
    std::vector<ClaudePrice> prices;
    std::int64_t planSamples = 0;
    std::int64_t codex = 0;
    // The comparison is generated member by member, so a field added to the struct takes part in
    // the "unchanged" checks without further code.
    bool operator==(const Contents&) const = default;
};

Contents contents(Database& database) {
    // The values must stand in the order of the struct's members. The three counts share one type,
    // so swapping two of them would compile and only mix up the comparisons. The end of 1e12 lies
    // far beyond the times used in these tests.
    return {*database.requests(Date(0), Date(1e12)),
            *database.sampleCount(),
            *database.windows("five_hour"),
            *database.windows("weekly"),
            *database.prices(),
            *database.planSampleCount(),
            *database.codexRequestCount()};
}

class UsageDatabaseMergeTest : public UsageDatabaseTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so a test has `database` with its schema and prices before
        // `other` is opened beside it in a folder of its own.
        UsageDatabaseTest::SetUp();
        otherPath = home.path + "/other/AI Usage.sqlite";
        other = openDatabase(otherPath);
        fill(*other);
    }

    // A failed ASSERT_TRUE ends only this function, not the test that called it, so the first
    // failure reported is the one to look at.
    void fill(Database& target) {
        auto sample = ClaudeLimitSample();
        sample.timestamp = Date(1000);
        sample.fiveHourPercentage = 30;
        // With a reset at 18000 and a window of 18000 seconds, the estimated start is 0. The
        // sample thus also creates the five-hour window that the merge tests combine with others.
        sample.fiveHourResetsAt = Date(18000);
        ASSERT_TRUE(target.insert({request("m1", "r1", 1000, 50), request("m2", "r2", 2000)}, std::nullopt, Date(5)));
        ASSERT_TRUE(target.insert(std::vector<ClaudeLimitSample>{sample}));
        ASSERT_TRUE(target.insert({{Date(1000), 30, 10}}, "claude-desktop.plan-usage"));
        // A merge does not bring Codex rows over; this one is here so that their absence
        // afterwards proves something.
        ASSERT_TRUE(target.insert({Database::CodexRequest{"c1", Date(1000), std::nullopt, 1, 1, 1, 1, std::nullopt}}));
        ASSERT_TRUE(target.insertPrice({"claude-test", Date(1), 1, 2, 3, 4, 5}, true));
    }

    // A backup of `other` with `sql` run on it: the file to merge.
    std::string tampered(const std::string& sql) {
        // The name is fixed, so a second call replaces the file of the first and a test can use
        // only one altered copy at a time. The SQL runs on the copy, which leaves `other` intact
        // for the merge that must still succeed later.
        const std::string copy = home.path + "/tampered.sqlite";
        // EXPECT_TRUE and not ASSERT_TRUE, because the latter returns without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(other->backup(copy));
        if (!sql.empty())
            rawExecute(copy, sql);
        return copy;
    }

    // Call this as often as needed in one test, but note that it ends with a merge that succeeds.
    // After the first call the rows of `other` are in `database`, so the next snapshot includes
    // them. The message after the last expectation merges again, but it is evaluated only if that
    // expectation fails.
    void expectMergeFailsAndChangesNothing(const std::string& file) {
        const auto before = contents(*database);
        auto merged = database->merge(file);
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error().kind, Database::Failure::Kind::sql);
        EXPECT_EQ(contents(*database), before);
        // Detached again: a later merge can attach under the same name.
        EXPECT_TRUE(database->merge(otherPath)) << database->merge(otherPath).error().message;
    }

    std::string otherPath;
    std::unique_ptr<Database> other;
};

TEST_F(UsageDatabaseMergeTest, BackupIsACompleteCopyAndReplacesAFile) {
    const std::string copy = home.path + "/backup.sqlite";
    // What stands at the target is not even a database, so the backup has to replace it and cannot
    // build on it.
    std::ofstream(copy) << "an old file";
    // File positions are not part of Contents, so they are set and compared separately to show
    // that the backup holds them too.
    ASSERT_TRUE(other->setFileState("/t/a.jsonl", {1, 2, 3}, Date(1)));
    ASSERT_TRUE(other->backup(copy));

    auto restored = openDatabase(copy);
    ASSERT_TRUE(restored);
    EXPECT_EQ(contents(*restored), contents(*other));
    EXPECT_EQ(*restored->fileState("/t/a.jsonl"), (Database::FileState{1, 2, 3}));
    EXPECT_EQ(*restored->integrityCheck(), "ok");
}

TEST_F(UsageDatabaseMergeTest, MergeIntoEmptyCopiesHistoryButNoCodexRows) {
    ASSERT_TRUE(database->merge(otherPath));
    auto merged = contents(*database);
    auto expected = contents(*other);
    // Everything else in the snapshot, the prices included, must equal that of `other`.
    expected.codex = 0;
    EXPECT_EQ(merged, expected);
    EXPECT_EQ(*database->fileState("/t/a.jsonl"), std::nullopt);

    // Merging the same history again adds nothing.
    ASSERT_TRUE(database->merge(otherPath));
    EXPECT_EQ(contents(*database), merged);
}

TEST_F(UsageDatabaseMergeTest, LocalRowsWinAndWindowsCombine) {
    // The same message and request as in `other`, where the output is 50. An insert would keep the
    // larger count, but a merge keeps the local row, so 7 is expected below.
    ASSERT_TRUE(database->insert({request("m1", "r1", 1000, 7)}, std::nullopt, Date(5)));
    ASSERT_TRUE(database->record({80, Date(18000), Date(500)}, "five_hour"));
    // The merged window takes the highest peak and the widest span. Locally there is 80 seen at
    // 500; `other` has 30 at 1000 from its sample and 90 at 4000 from here. The result is a peak
    // of 90, seen from 500 to 4000.
    ASSERT_TRUE(other->record({90, Date(18000), Date(4000)}, "five_hour"));
    ASSERT_TRUE(database->merge(otherPath));

    auto requests = *database->requests(Date(0), Date(1e12));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.front().outputTokens, 7);
    EXPECT_EQ(*database->windows("five_hour"),
              (std::vector<Database::Window>{{"five_hour", Date(18000), Date(0), 90, Date(500), Date(4000)}}));
}

TEST_F(UsageDatabaseMergeTest, FileWithoutPlanSamplesMerges) {
    // A file without this table can still be merged and simply contributes no plan samples. That
    // holds for this table and not for each of them: a file without `prices` is refused further
    // down.
    ASSERT_TRUE(database->merge(tampered("DROP TABLE plan_samples")));
    EXPECT_EQ(*database->requestCount(), 2);
    EXPECT_EQ(*database->planSampleCount(), 0);
}

TEST_F(UsageDatabaseMergeTest, RowsWithImpossibleValuesAreLeftBehind) {
    // SQLite reads 9e999 as infinity, and hex(zeroblob(2500)) gives a model name of 5000
    // characters. The other rows hold text as a time, negative counts, peaks or rates, or
    // percentages above 100. Only the last row is within bounds: 100 is the highest percentage
    // allowed, and its missing five-hour value is no fault.
    const std::string file = tampered(
        "INSERT INTO requests (message_id, request_id, timestamp, model, created_at) VALUES ('inf', '', 9e999, 'm', 1);"
        "INSERT INTO requests (message_id, request_id, timestamp, model, created_at) VALUES ('txt', '', 'soon', 'm', "
        "1);"
        "INSERT INTO requests (message_id, request_id, timestamp, model, input_tokens, created_at) "
        "VALUES ('neg', '', 5, 'm', -4, 1);"
        "INSERT INTO requests (message_id, request_id, timestamp, model, created_at) "
        "VALUES ('long', '', 5, hex(zeroblob(2500)), 1);"
        "INSERT INTO limit_samples (timestamp, five_hour_percentage) VALUES (7, 150);"
        "INSERT INTO limit_samples (timestamp, weekly_percentage) VALUES (-9e999, 10);"
        "INSERT INTO windows VALUES ('weekly', 600, 0, -1, 1, 2);"
        "INSERT INTO windows VALUES ('weekly', 1200, 0, 10, 1, 9e999);"
        "INSERT INTO prices VALUES ('claude-free', 1, -1, 0, 0, 0, 0);"
        "INSERT INTO plan_samples VALUES ('claude-desktop.plan-usage', 2000, 101, NULL);"
        "INSERT INTO plan_samples VALUES ('claude-desktop.plan-usage', 3000, NULL, 100)");
    ASSERT_TRUE(database->merge(file));
    EXPECT_EQ(*database->requestCount(), 2);
    EXPECT_EQ(*database->sampleCount(), 1);
    EXPECT_TRUE(database->windows("weekly")->empty());
    EXPECT_EQ(database->windows("five_hour")->size(), 1u);
    EXPECT_EQ(rawQuery(path, "SELECT count(*) FROM prices WHERE model = 'claude-free'"), "0");
    EXPECT_EQ(*database->planSampleCount(), 2); // the one at 1000 and the one at 3000
}

TEST_F(UsageDatabaseMergeTest, DamagedFilesChangeNothing) {
    // A local row makes sure that "nothing changed" is checked on a history that has something to
    // lose.
    ASSERT_TRUE(database->insert({request("local", "r", 10)}, std::nullopt, Date(1)));

    const std::string notADatabase = home.path + "/settings.sqlite";
    std::ofstream(notADatabase) << std::string(8192, 'x');
    expectMergeFailsAndChangesNothing(notADatabase);

    // Scribble over the pages after the header page.
    const std::string broken = tampered("");
    const auto size = std::filesystem::file_size(broken);
    // The file needs several pages, or overwriting all but the first would hardly touch the
    // tables.
    ASSERT_GT(size, 3 * 4096u);
    {
        // Opening for reading and writing keeps the existing bytes; an output stream alone would
        // empty the file first. The first 4096 bytes stay as they are, so the file still begins
        // like a database and the damage shows only when its pages are read.
        std::fstream file(broken, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        const std::string junk(size - 4096, '\xA5');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    expectMergeFailsAndChangesNothing(broken);

    // A path whose folder does not exist must fail with the same kind of error as an unreadable
    // file.
    expectMergeFailsAndChangesNothing(home.path + "/missing/AI Usage.sqlite");
}

TEST_F(UsageDatabaseMergeTest, HostileShapesChangeNothing) {
    ASSERT_TRUE(database->insert({request("local", "r", 10)}, std::nullopt, Date(1)));
    // The virtual table has the same column names as the real one and holds a plausible row, so a
    // check of the columns alone would let it pass.
    const std::string virtualRequests =
        "DROP TABLE requests; CREATE VIRTUAL TABLE requests USING fts5(message_id, request_id, timestamp, model, "
        "input_tokens, output_tokens, cache_write_tokens, cache_write_1h_tokens, cache_read_tokens, session, project, "
        "source_file, created_at); "
        "INSERT INTO requests VALUES ('v', 'r', 1, 'm', 0, 0, 0, 0, 0, NULL, NULL, NULL, 1)";
    const std::string cases[] = {
        // A view in place of a table.
        "DROP TABLE requests; CREATE VIEW requests AS SELECT 'a' AS message_id, 'b' AS request_id, 1 AS timestamp, "
        "'m' AS model, 0 AS input_tokens, 0 AS output_tokens, 0 AS cache_write_tokens, 0 AS cache_write_1h_tokens, "
        "0 AS cache_read_tokens, NULL AS session, NULL AS project, NULL AS source_file, 1 AS created_at",
        // A table that lacks a column, or is missing.
        "ALTER TABLE limit_samples DROP COLUMN session_cost",
        "DROP TABLE prices",
        // Plan samples present but of another shape.
        "DROP TABLE plan_samples; CREATE TABLE plan_samples (source TEXT, timestamp REAL)",
        // A virtual table, whose rows its module makes up, however its stored
        // text spells the statement (written by hand through writable_schema).
        virtualRequests,
        virtualRequests + "; PRAGMA writable_schema = ON; UPDATE sqlite_master "
                          "SET sql = replace(sql, 'CREATE VIRTUAL', 'CREATE' || char(10) || 'VIRTUAL') "
                          "WHERE name = 'requests'",
        virtualRequests + "; PRAGMA writable_schema = ON; UPDATE sqlite_master "
                          "SET sql = replace(sql, 'CREATE VIRTUAL', 'CREATE/**/VIRTUAL') WHERE name = 'requests'",
    };
    for (const auto& sql : cases) {
        // Names the SQL of the current case in each failure reported by the helper, which
        // otherwise would look the same for all of them.
        SCOPED_TRACE(sql);
        const std::string file = tampered(sql);
        expectMergeFailsAndChangesNothing(file);
        std::filesystem::remove(file);
    }
}

TEST_F(UsageDatabaseMergeTest, UntypedColumnsCannotSmuggleInBadRows) {
    // Without declared types a NULL or text slips past what our schema would
    // have refused; such rows are left behind instead of failing the merge.
    const std::string file = tampered(
        "DROP TABLE windows; CREATE TABLE windows (type, resets_at, estimated_start, peak_percentage, first_seen, "
        "last_seen); INSERT INTO windows VALUES (NULL, 60, 0, 1, 1, 1); "
        "INSERT INTO windows VALUES ('weekly', '600', 0, 1, 1, 1); "
        "INSERT INTO windows VALUES ('weekly', 1200, 0, '50', 1, 1); "
        "INSERT INTO windows VALUES ('weekly', 1800, 0, 50, 1, 1)");
    // Columns without a type store a value as it is written, so '600' and '50' in quotes stay text
    // and are not turned into numbers. With the NULL type, three of the four windows are left
    // behind, and only the one at 1800 is merged.
    ASSERT_TRUE(database->merge(file));
    auto weekly = *database->windows("weekly");
    ASSERT_EQ(weekly.size(), 1u);
    EXPECT_EQ(weekly.front().resetsAt, Date(1800));
    // The requests of the same file come over, so the rows left behind did not stop the rest.
    EXPECT_EQ(*database->requestCount(), 2);
}

// A merged file is read through our own connection, so every connection runs
// in defensive mode and does not trust what a schema asks for: the schema
// cannot be written by hand, and a view may not reach into a table-valued
// pragma.
TEST_F(UsageDatabaseTest, ConnectionsRunDefensivelyAndDistrustSchemas) {
    auto rewritten = database->execute("PRAGMA writable_schema = ON; "
                                       "UPDATE sqlite_master SET sql = 'CREATE TABLE meta (x)' WHERE name = 'meta'");
    ASSERT_FALSE(rewritten);
    EXPECT_NE(rewritten.error().message.find("may not be modified"), std::string::npos) << rewritten.error().message;

    ASSERT_TRUE(database->execute("CREATE VIEW shape AS SELECT name FROM pragma_table_info('requests')"));
    auto read = database->execute("SELECT * FROM shape");
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find("unsafe use"), std::string::npos) << read.error().message;
}

} // namespace claudeusagedatabasemergetests
