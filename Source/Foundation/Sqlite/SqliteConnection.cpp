#include "Foundation/Sqlite/SqliteConnection.h"

#include "Foundation/FileSystem.h"

#include <sqlite3.h>

namespace harbex {

void SqliteConnection::closeToOthers(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.starts_with("file:"))
        return;
    // By name only: opening and closing a descriptor of the file here would
    // drop the POSIX locks that this process's other connections hold on it,
    // and another process would then take itself for the last one on the file,
    // checkpoint and delete the journals those connections still use.
    (void)FileSystem::closeToOthers(path);
    for (const char* journal : {"-wal", "-shm", "-journal"}) {
        if (FileSystem::exists(path + journal))
            (void)FileSystem::closeToOthers(path + journal);
    }
}

Expected<std::unique_ptr<SqliteConnection>, std::string> SqliteConnection::open(const std::string& path) {
    sqlite3* db = nullptr;
    const int result =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "can't open";
        sqlite3_close_v2(db);
        return message;
    }
    // SQLite has made a missing file, still empty, and makes the journals later
    // with the mode the file has then: closed before the first byte is written.
    closeToOthers(path);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(db));
}

SqliteConnection::~SqliteConnection() {
    cache.clear();
    sqlite3_close_v2(db);
}

void SqliteConnection::execute(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return;
    SqliteError error{message ? message : "error"};
    sqlite3_free(message);
    throw error;
}

void SqliteConnection::executeIgnoringFailure(const std::string& sql) noexcept {
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

SqliteStatement SqliteConnection::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw SqliteError{sqlite3_errmsg(db)};
    }
    return SqliteStatement(db, statement, nullptr);
}

std::int64_t SqliteConnection::changes() const { return sqlite3_changes64(db); }

std::string SqliteConnection::errorMessage() const { return sqlite3_errmsg(db); }

} // namespace harbex
