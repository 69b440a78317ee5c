#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace harbex {

// A failed SQLite call, with the connection's message. A store throws it only
// inside its own code and turns it into its own failure value at its edge.
struct SqliteError {
    std::string message;
};

class SqliteStatementCache;

// One prepared statement. Binds are 1-based; a cached statement goes back to
// its cache reset and unbound, an uncached one is finalized, on every path.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement, SqliteStatementCache* cache);
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    ~SqliteStatement();

    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, Date value) { return bind(index, value.secondsSince1970); }
    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    SqliteStatement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    template <class T>
    SqliteStatement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }
    // Text that stays alive and unchanged until the statement is reset:
    // SQLite reads it where it lies instead of copying it first, which bulk
    // inserts of many text columns feel.
    SqliteStatement& bindUnchanging(int index, std::string_view text);
    SqliteStatement& bindUnchanging(int index, const std::string& text) {
        return bindUnchanging(index, std::string_view(text));
    }
    SqliteStatement& bindUnchanging(int index, const std::optional<std::string>& text) {
        return text ? bindUnchanging(index, *text) : bindNull(index);
    }

    // Binds the arguments to parameters 1, 2, … in order.
    template <class... Values>
    SqliteStatement& bindAll(const Values&... values) {
        int index = 0;
        (bind(++index, values), ...);
        return *this;
    }

    // True while there is a row to read; false when the statement is done.
    bool step();
    // Steps a statement that returns no rows, then makes it ready to run again.
    void run();
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const; // NULL reads as ""
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<Date> optionalDate(int column) const;
    std::optional<std::string> optionalText(int column) const;
    Date date(int column) const { return Date(real(column)); }

private:
    [[noreturn]] void fail() const;

    sqlite3* db;
    sqlite3_stmt* statement;
    SqliteStatementCache* cache;
};

} // namespace harbex
