#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Sqlite/SqliteStatement.h"
#include "Foundation/Sqlite/SqliteStatementCache.h"

#include <memory>
#include <string>

struct sqlite3;

namespace harbex {

// One open SQLite connection, closed (deferred, so that statements still open
// can finish) when it goes. Calls that fail throw SqliteError.
class SqliteConnection {
public:
    // Opens read-write, creating the file, in the no-mutex threading mode.
    // The error is SQLite's message, or "can't open" without a handle.
    // A database file (and the journals SQLite makes beside it, which take its
    // mode) is the user's alone: 0600.
    static Expected<std::unique_ptr<SqliteConnection>, std::string> open(const std::string& path);
    // Closes the file and its journals to other users, by name alone, so that
    // the locks of connections already open on it stay; in-memory and URI
    // names are left alone.
    static void closeToOthers(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return db; }

    // Runs one or more statements without parameters.
    void execute(const std::string& sql);
    // Runs `sql` and ignores a failure: for a ROLLBACK or DETACH after an
    // error that is already on its way up.
    void executeIgnoringFailure(const std::string& sql) noexcept;
    // A statement from this connection's cache: prepared once, reused.
    SqliteStatement cached(const std::string& sql) { return cache.statement(sql); }
    // A statement for this one call, finalized afterwards.
    SqliteStatement prepare(const std::string& sql);
    void forgetCachedStatements() { cache.clear(); }
    // Rows that the last finished INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;
    std::string errorMessage() const;

private:
    explicit SqliteConnection(sqlite3* db) : db(db), cache(db) {}

    sqlite3* db;
    SqliteStatementCache cache;
};

} // namespace harbex
