/*
 * Exercises the SQLite wrapper on real database files in temporary folders: rollback and commit,
 * the lending of cached statements, errors thrown as exceptions, file modes, and a file shared
 * between connections and processes. The fixture gives its tests one open connection with an items
 * table. The shared-file test starts this same program again as the second process and steers it
 * with an environment variable, so the two tests at the end work as a pair.
 */
#include "Foundation/Process.h"
#include "Foundation/Sqlite/SqliteConnection.h"
#include "Foundation/Sqlite/SqliteTransaction.h"
#include "Support/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace harbex;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal, so the test body does not run and never touches a null db.
    void SetUp() override {
        auto opened = SqliteConnection::open(folder / "test.sqlite");
        ASSERT_TRUE(opened) << opened.error();
        db = std::move(*opened);
        db->execute("CREATE TABLE items (name TEXT NOT NULL, size INTEGER)");
    }

    // A count without grouping yields one row even for an empty table, so the step must succeed.
    std::int64_t count() {
        auto statement = db->cached("SELECT count(*) FROM items");
        EXPECT_TRUE(statement.step());
        return statement.integer(0);
    }

    // Declared before db, so the connection is closed before the folder goes away.
    harbex::testing::TemporaryFolder folder;
    std::unique_ptr<SqliteConnection> db;
};

} // namespace

TEST_F(SqliteTest, ATransactionThatEndsUncommittedIsRolledBack) {
    {
        // It reaches the closing brace without a commit, and its destruction must undo the insert.
        SqliteTransaction transaction(*db);
        db->cached("INSERT INTO items (name) VALUES (?)").bindAll("dropped").run();
    }
    EXPECT_EQ(count(), 0);

    SqliteTransaction transaction(*db);
    db->cached("INSERT INTO items (name) VALUES (?)").bindAll("kept").run();
    transaction.commit();
    EXPECT_EQ(count(), 1);
}

// Sharing one statement would let the inner bind and step disturb the outer cursor. The outer
// query, from size 1, must still give 'a' and then 'b', while the inner one, from size 2, starts
// at 'b'.
TEST_F(SqliteTest, ACachedStatementInUseIsNotLentTwice) {
    db->execute("INSERT INTO items (name, size) VALUES ('a', 1), ('b', 2)");
    const std::string sql = "SELECT name FROM items WHERE size >= ? ORDER BY size";
    auto outer = db->cached(sql);
    // Parameters are numbered from 1, result columns from 0.
    outer.bind(1, 1);
    ASSERT_TRUE(outer.step());
    {
        // The same text while the first is still stepping: a statement of its own.
        auto inner = db->cached(sql);
        inner.bind(1, 2);
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.text(0), "b");
    }
    EXPECT_EQ(outer.text(0), "a");
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.text(0), "b");
}

TEST_F(SqliteTest, FailuresThrowWithSQLitesMessage) {
    try {
        db->execute("INSERT INTO items (name) VALUES (NULL)");
        FAIL() << "a NOT NULL column took NULL";
    } catch (const SqliteError& error) {
        EXPECT_NE(error.message.find("NOT NULL"), std::string::npos) << error.message;
    }
    // The table does not exist, so compiling the statement already fails; no step is needed to get
    // the error.
    EXPECT_THROW(db->prepare("SELECT nothing FROM nowhere"), SqliteError);
}

TEST(SqliteFileModes, ADatabaseAndItsJournalsAreTheUsersAlone) {
    harbex::testing::TemporaryFolder folder;
    // A file that cannot be examined gives 07777, which differs from 0600, so an absent journal
    // fails the check instead of passing it. The mask strips the file type bits.
    auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    // A database from an earlier version, readable by everyone, and a new one.
    const std::string earlier = folder / "earlier.sqlite";
    {
        // The connection ends with this block, before the mode is loosened to 0644; the next open
        // has to tighten it again.
        auto first = SqliteConnection::open(earlier);
        ASSERT_TRUE(first);
    }
    ::chmod(earlier.c_str(), 0644);
    for (const std::string& path : {earlier, folder / "new.sqlite"}) {
        auto opened = SqliteConnection::open(path);
        ASSERT_TRUE(opened) << opened.error();
        (*opened)->execute("PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t (x); INSERT INTO t VALUES (1);");
        EXPECT_EQ(modeOf(path), 0600u) << path;
        // SQLite deletes both journals when the last connection closes, so they are examined while
        // this one is open. They take their mode from the database file, which therefore has to be
        // right before they are created.
        EXPECT_EQ(modeOf(path + "-wal"), 0600u) << path;
        EXPECT_EQ(modeOf(path + "-shm"), 0600u) << path;
    }
}

namespace {

// Another program on the same file: this test program again, told by the
// environment to open the database, read it once and close it.
constexpr const char* peerVariable = "HARBEX_SQLITE_PEER_DATABASE";

// Gives -1 when no row comes back, which no real count can equal.
std::int64_t rowsIn(SqliteConnection& db) {
    auto statement = db.prepare("SELECT count(*) FROM t");
    return statement.step() ? statement.integer(0) : -1;
}

} // namespace

// In an ordinary run the variable is unset and the test is skipped. The row count itself does not
// matter, only that the file could be read; the connection closes as the test ends.
TEST(SqlitePeerProcess, OpensReadsAndCloses) {
    const char* path = std::getenv(peerVariable);
    if (!path)
        GTEST_SKIP() << "run by SqliteSharedFile as the other process";
    auto opened = SqliteConnection::open(path);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_GE(rowsIn(**opened), 0);
}

// POSIX record locks belong to a process, and closing any descriptor of a file drops that
// process's locks on it. Had the second connection cost the first its locks, the peer would take
// itself for the last user and delete the journals on closing.
TEST(SqliteSharedFile, AnotherProcessClosingTheFileLeavesOurJournalsInUse) {
    harbex::testing::TemporaryFolder folder;
    const std::string path = folder / "shared.sqlite";
    auto first = SqliteConnection::open(path);
    ASSERT_TRUE(first) << first.error();
    (*first)->execute("PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1), (2);");
    // A second connection of this process, as the app keeps several on one file.
    auto second = SqliteConnection::open(path);
    ASSERT_TRUE(second) << second.error();
    (*second)->execute("INSERT INTO t VALUES (3)");
    ASSERT_EQ(rowsIn(**first), 3);

    ProcessOptions options;
    options.arguments = {"--gtest_filter=SqlitePeerProcess.OpensReadsAndCloses"};
    // Without this variable the peer would skip its test and still exit successfully, so nothing
    // would have been tried.
    options.environmentOverrides = {{peerVariable, path}};
    options.timeoutSeconds = 60;
    // On Linux this path names the running program, so the test binary need not be located.
    auto peer = Process::run("/proc/self/exe", options);
    ASSERT_TRUE(peer) << peer.error().message;
    ASSERT_TRUE(peer->succeeded()) << peer->standardOutput << peer->standardError;

    // The last one out checkpoints and deletes the journals; the peer was not last.
    EXPECT_TRUE(std::filesystem::exists(path + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(path + "-shm"));
    (*first)->execute("INSERT INTO t VALUES (4)");
    // Each connection has to see a row inserted through the first, which shows that both still
    // work on the same journal.
    EXPECT_EQ(rowsIn(**second), 4);
    EXPECT_EQ(rowsIn(**first), 4);
}
