/*
 * Lends out prepared statements by SQL text and takes them back for reuse. A lent statement stays
 * in the map, marked as lent, until giveBack() resets it; after clear() it is no longer found
 * there and is finalized instead.
 */
#include "Foundation/Sqlite/SqliteStatementCache.h"

#include "Foundation/Sqlite/SqliteStatement.h"

#include <sqlite3.h>

namespace harbex {

static sqlite3_stmt* prepare(sqlite3* db, const std::string& sql, unsigned flags) {
    sqlite3_stmt* statement = nullptr;
    // The + 1 counts the terminating NUL, which spares SQLite a copy of the text.
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()) + 1, flags, &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        throw SqliteError{sqlite3_errmsg(db)};
    }
    return statement;
}

SqliteStatementCache::~SqliteStatementCache() { clear(); }

void SqliteStatementCache::clear() {
    // A statement still lent out is finalized when it comes back.
    for (auto& [sql, entry] : entries) {
        if (!entry.lent)
            sqlite3_finalize(entry.statement);
    }
    entries.clear();
}

SqliteStatement SqliteStatementCache::statement(const std::string& sql) {
    auto found = entries.find(sql);
    if (found != entries.end() && found->second.lent)
        return SqliteStatement(db, prepare(db, sql, 0), nullptr);
    // prepare() runs before the insertion, so if it throws, no entry is left behind.
    if (found == entries.end())
        found = entries.emplace(sql, Entry{prepare(db, sql, SQLITE_PREPARE_PERSISTENT), false}).first;
    found->second.lent = true;
    return SqliteStatement(db, found->second.statement, this);
}

void SqliteStatementCache::giveBack(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    // Resetting keeps the bound values, so without this the next borrower would start with the old
    // ones.
    sqlite3_clear_bindings(statement);
    for (auto& [sql, entry] : entries) {
        if (entry.statement != statement)
            continue;
        entry.lent = false;
        return;
    }
    // Not ours any more (the cache was cleared while it was lent out).
    sqlite3_finalize(statement);
}

} // namespace harbex
