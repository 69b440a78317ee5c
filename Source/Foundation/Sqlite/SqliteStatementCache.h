#pragma once

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace harbex {

class SqliteStatement;

// The prepared statements of one connection, by their text. A statement that
// is lent out is not lent twice: a nested use of the same text gets a fresh,
// uncached statement instead.
class SqliteStatementCache {
public:
    explicit SqliteStatementCache(sqlite3* db) : db(db) {}
    ~SqliteStatementCache();
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    SqliteStatement statement(const std::string& sql);
    // Forgets every statement; needed before the schema of an attached
    // database goes away.
    void clear();

private:
    friend class SqliteStatement;
    void giveBack(sqlite3_stmt* statement);

    struct Entry {
        sqlite3_stmt* statement = nullptr;
        bool lent = false;
    };
    sqlite3* db;
    std::unordered_map<std::string, Entry> entries;
};

} // namespace harbex
