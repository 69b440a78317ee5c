#include "Foundation/Sqlite/SqliteConnection.h"
#include "Foundation/Sqlite/SqliteTransaction.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace harbex;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = SqliteConnection::open(folder / "test.sqlite");
        ASSERT_TRUE(opened) << opened.error();
        db = std::move(*opened);
        db->execute("CREATE TABLE items (name TEXT NOT NULL, size INTEGER)");
    }

    std::int64_t count() {
        auto statement = db->cached("SELECT count(*) FROM items");
        EXPECT_TRUE(statement.step());
        return statement.integer(0);
    }

    harbex::testing::TemporaryFolder folder;
    std::unique_ptr<SqliteConnection> db;
};

} // namespace

TEST_F(SqliteTest, ATransactionThatEndsUncommittedIsRolledBack) {
    {
        SqliteTransaction transaction(*db);
        db->cached("INSERT INTO items (name) VALUES (?)").bindAll("dropped").run();
    }
    EXPECT_EQ(count(), 0);

    SqliteTransaction transaction(*db);
    db->cached("INSERT INTO items (name) VALUES (?)").bindAll("kept").run();
    transaction.commit();
    EXPECT_EQ(count(), 1);
}

TEST_F(SqliteTest, ACachedStatementInUseIsNotLentTwice) {
    db->execute("INSERT INTO items (name, size) VALUES ('a', 1), ('b', 2)");
    const std::string sql = "SELECT name FROM items WHERE size >= ? ORDER BY size";
    auto outer = db->cached(sql);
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
    EXPECT_THROW(db->prepare("SELECT nothing FROM nowhere"), SqliteError);
}

TEST(SqliteFileModes, ADatabaseAndItsJournalsAreTheUsersAlone) {
    harbex::testing::TemporaryFolder folder;
    auto modeOf = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    // A database from an earlier version, readable by everyone, and a new one.
    const std::string earlier = folder / "earlier.sqlite";
    {
        auto first = SqliteConnection::open(earlier);
        ASSERT_TRUE(first);
    }
    ::chmod(earlier.c_str(), 0644);
    for (const std::string& path : {earlier, folder / "new.sqlite"}) {
        auto opened = SqliteConnection::open(path);
        ASSERT_TRUE(opened) << opened.error();
        (*opened)->execute("PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t (x); INSERT INTO t VALUES (1);");
        EXPECT_EQ(modeOf(path), 0600u) << path;
        EXPECT_EQ(modeOf(path + "-wal"), 0600u) << path;
        EXPECT_EQ(modeOf(path + "-shm"), 0600u) << path;
    }
}
